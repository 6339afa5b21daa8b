#!/usr/bin/python3
"""tolvia-serve under hostile requests: deep nesting, oversized bodies, a second
Host, a foreign Origin, clients that send their request a line at a time and
clients that hold event streams open. After each the server must still answer
a bound call.

    serve_hostile_test.py <path to tolvia-serve>
    serve_hostile_test.py <path to tolvia-serve> --workbooks <repo root>

With --workbooks, the import's dry run of a signed-in administrator gets the
hostile workbooks instead (dates the calendar cannot hold, numbers no format
can show, rows out to the last column, more rows and cells than the import
takes): each is answered or refused with a clear text (on a machine too slow to
read it within the dry run's time limit, that limit's refusal), and the server
stays up.
That road needs the local services (TOLVIA_SERVICES_ENV); it skips (exit 77)
without them.
"""
import base64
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
WORKBOOKS_ROOT = sys.argv[sys.argv.index("--workbooks") + 1] if "--workbooks" in sys.argv else None
SETTINGS = {}
if WORKBOOKS_ROOT:
    _env_file = os.environ.get("TOLVIA_SERVICES_ENV", "")
    if not _env_file or not os.path.exists(_env_file):
        print("skipped: the local services are not running")
        sys.exit(77)
    sys.path.insert(0, os.path.join(WORKBOOKS_ROOT, "frontend", "e2e"))
    sys.path.insert(0, os.path.join(WORKBOOKS_ROOT, "internal", "application", "payment", "testdata"))
    import signin_fixtures as fx  # the sign-in tests' fixtures
    import hostile_workbooks

    SETTINGS = fx.settings()


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def start():
    env = dict(os.environ)
    env.update(SETTINGS)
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


def bound_call(obj, method, *args):
    """The answer object of one bound call ({"result": ...} or {"error": ...})."""
    s = connect(timeout=120)
    s.sendall(call_request(json.dumps({"object": obj, "method": method, "args": list(args)})))
    status, body = read_answer(s)
    s.close()
    if status != 200:
        fail("%s.%s: status %d %r" % (obj, method, status, body[:200]))
    return json.loads(body)


def hostile_workbooks_road():
    run = os.urandom(4).hex()
    tenant = fx.community(SETTINGS, "Residencial Hostil " + run)["tenantId"]
    email = "hostil.admin.%s@example.com" % run
    password = "Hostil%sAa1!" % run
    fx.user(SETTINGS, email, "admin", tenant, password, "permanent")
    fx.membership(SETTINGS, tenant, email, "Admin Hostil", "admin")
    login = bound_call("AuthController", "Login", email, password)
    if "error" in login:
        fail("sign-in: %r" % login)
    token = login["result"]["idToken"]

    def codes(issues):
        return [i["code"] for i in issues]

    # What each dry run must answer: a check of the result, or the refusal's text.
    expected = {
        "dates_out_of_range": lambda r: codes(r.get("warnings", [])).count("AMBIGUOUS_DATE") == 8
        and "FUTURE_DATE" not in codes(r.get("errors", [])),
        "numbers": lambda r: r["preview"]["totalRows"] == 1,
        "shared_index": lambda r: r["preview"]["totalRows"] == 0,
        "xfd_rows": lambda r: r["preview"]["totalRows"] == 0,
        "empty_rows": lambda r: r["preview"]["totalRows"] == 0,
        "many_warnings": lambda r: len(r["warnings"]) == 1001 and r["warnings"][-1]["code"] == "MORE_ISSUES",
        "million_rows": 'read sheet "Pagos": workbook cells exceed 400000 limit',
        "house_rows_over_limit": "house rows exceed 10000 limit",
    }
    DEADLINE = ": context deadline exceeded"
    folder = tempfile.mkdtemp(prefix="tolvia-hostile-workbooks-")
    for name, want in expected.items():
        hostile_workbooks.WORKBOOKS[name](os.path.join(folder, name + ".xlsx"))
        with open(os.path.join(folder, name + ".xlsx"), "rb") as f:
            data = base64.b64encode(f.read()).decode()
        answer = bound_call("PaymentController", "ValidatePaymentsImport",
                            {"token": token, "fileBase64": data, "defaultMonthlyFeeCents": 12000,
                             "splitStartMonth": 1, "targetYear": time.localtime().tm_year - 1,
                             "overwriteExisting": False})
        if answer.get("code") == "unavailable" and answer.get("error", "").endswith(DEADLINE):
            # A machine too slow to read the workbook within the dry run's own time limit
            # gets the limit's refusal: the reader checks the call's deadline as it goes.
            print("dry run of %s: stopped at the dry run's time limit (%s)" % (name, answer["error"]))
        elif isinstance(want, str):
            if answer.get("error") != want:
                fail("dry run of %s: %r instead of the refusal %r" % (name, str(answer)[:300], want))
        elif "error" in answer or not want(answer["result"]):
            fail("dry run of %s: %r" % (name, str(answer)[:300]))
        expect_alive("the dry run of " + name)


try:
    if WORKBOOKS_ROOT:
        hostile_workbooks_road()
        raise SystemExit(0)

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
except SystemExit as end:
    if end.code not in (0, None):
        raise
finally:
    proc.terminate()
    try:
        proc.wait(30)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail("tolvia-serve did not stop on SIGTERM")

if proc.returncode != 0:
    fail("tolvia-serve exited with %d" % proc.returncode)
print("serve hostile%s: ok" % (" workbooks" if WORKBOOKS_ROOT else ""))
