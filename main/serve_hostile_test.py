#!/usr/bin/python3
"""tolvia-serve under hostile requests: deep nesting, oversized bodies, a second
Host, a foreign Origin, clients that send their request a line at a time and
clients that hold event streams open. After each the server must still answer
a bound call.

    serve_hostile_test.py <path to tolvia-serve>
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

SERVE = sys.argv[1]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def start():
    env = dict(os.environ)
    env.pop("TOLVIA_BRIDGE_TOKEN", None)
    env["XDG_STATE_HOME"] = tempfile.mkdtemp(prefix="tolvia-hostile-")
    proc = subprocess.Popen([SERVE], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    line = proc.stdout.readline().strip()
    m = re.match(r"^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})$", line)
    if not m:
        proc.kill()
        fail("first line: " + line)
    return proc, int(m.group(1)), m.group(2)


proc, PORT, TOKEN = start()
HOST = "127.0.0.1:%d" % PORT


def connect(timeout=30):
    s = socket.create_connection(("127.0.0.1", PORT), timeout=timeout)
    return s


def read_answer(s):
    """The status code and body of one answer (the connection may then close)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    if not data.startswith(b"HTTP/1.1 "):
        return 0, b""
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head[9:12])
    m = re.search(rb"(?i)\r\ncontent-length: *(\d+)", head)
    if m:
        want = int(m.group(1))
        while len(body) < want:
            chunk = s.recv(65536)
            if not chunk:
                break
            body += chunk
    return status, body


def call_request(body, extra=""):
    if isinstance(body, str):
        body = body.encode()
    head = ("POST /bridge/call HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n"
            "Content-Type: application/json\r\n%sContent-Length: %d\r\n\r\n" % (HOST, TOKEN, extra, len(body)))
    return head.encode() + body


VERSION = json.dumps({"object": "App", "method": "GetVersion", "args": []})


def expect_alive(after):
    s = connect()
    s.sendall(call_request(VERSION))
    status, body = read_answer(s)
    s.close()
    if status != 200 or not re.match(rb'^\{"result":"\d+\.\d+\.\d+"\}$', body):
        fail("no answer to a call after %s: %d %r" % (after, status, body[:200]))
    if proc.poll() is not None:
        fail("tolvia-serve died after " + after)


try:
    # 1. 80,000 levels of nesting (160 KB): a clear refusal, no crash.
    deep = '{"object":"App","method":"GetVersion","args":[' + "[" * 80000 + "]" * 80000 + "]}"
    s = connect()
    s.sendall(call_request(deep))
    status, body = read_answer(s)
    s.close()
    if status != 200 or json.loads(body) != {"error": "bridge: call refused: nested deeper than 256 levels",
                                            "code": "validation"}:
        fail("deep nesting: %d %r" % (status, body[:200]))
    expect_alive("deep nesting")

    # 2. A 200 MB body: 413 before it is read.
    s = connect()
    s.sendall(("POST /bridge/call HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n"
               "Content-Length: 209715200\r\n\r\n" % (HOST, TOKEN)).encode())
    status, _ = read_answer(s)
    s.close()
    if status != 413:
        fail("a 200 MB body: %d" % status)
    expect_alive("a 200 MB body")

    # 3. A second Host after ours, a foreign Origin.
    for name, extra in (("a second Host", "Host: evil.example\r\n"),
                        ("a foreign Origin", "Origin: http://evil.example\r\n")):
        s = connect()
        s.sendall(call_request(VERSION, extra))
        status, _ = read_answer(s)
        s.close()
        if status != 403:
            fail("%s: %d" % (name, status))
    s = connect()
    s.sendall(call_request(VERSION, "Origin: http://%s\r\n" % HOST))
    status, _ = read_answer(s)
    s.close()
    if status != 200:
        fail("our own Origin: %d" % status)

    # 4. Forty clients sending their headers one line a second, while a call is made.
    stop = threading.Event()
    cut = []

    def slow(i):
        try:
            s = connect()
            s.sendall(("POST /bridge/call HTTP/1.1\r\nHost: %s\r\n" % HOST).encode())
            for line in range(60):
                if stop.wait(1.0):
                    break
                s.sendall(("X-Slow-%d: %d\r\n" % (i, line)).encode())
        except OSError:
            cut.append(i)

    slow_clients = [threading.Thread(target=slow, args=(i,), daemon=True) for i in range(40)]
    for t in slow_clients:
        t.start()
    time.sleep(1.5)
    expect_alive("forty slow clients")
    for t in slow_clients:
        t.join(60)
    stop.set()
    if len(cut) != 40:
        fail("slow clients cut off: %d of 40" % len(cut))

    # 5. Forty open event streams, while a call is made.
    streams = []
    for _ in range(40):
        s = connect()
        s.sendall(("GET /bridge/events?token=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (TOKEN, HOST)).encode())
        streams.append(s)
    time.sleep(0.5)
    expect_alive("forty event streams")
    for s in streams:
        s.close()
finally:
    proc.terminate()
    try:
        proc.wait(30)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail("tolvia-serve did not stop on SIGTERM")

if proc.returncode != 0:
    fail("tolvia-serve exited with %d" % proc.returncode)
print("serve hostile: ok")
