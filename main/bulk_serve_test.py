#!/usr/bin/env python3
"""The background bulk registration end to end through tolvia-serve.

A community with a signed-in administrator and 30 houses; BulkRegisterPayments
for one month of every house answers only {"batchId": "PAY-..."}; the
"payment:progress" events arrive on the server's event stream with that batch
and "total": 30, then exactly one "payment:completed" whose counts add up to
30; the 30 payments are in the table with batch "PAGO-UNICO" and 30 receipts
are on the queue. One item for a month already stored (inside the call) is
reported skipped with its reason.

  bulk_serve_test.py <tolvia-serve> <repo root>

Needs the local services (TOLVIA_SERVICES_ENV); skips (exit 77) without them.
"""

import json
import os
import re
import signal
import subprocess
import sys
import threading
import time
import urllib.request
import uuid

HOUSES = 30
MONTH = "2024-08"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main(argv):
    serve, root = argv[1], argv[2]
    env_file = os.environ.get("TOLVIA_SERVICES_ENV", "")
    if not env_file or not os.path.exists(env_file):
        print("skipped: the local services are not running")
        return 77
    sys.path.insert(0, os.path.join(root, "frontend", "e2e"))
    import signin_fixtures as fx  # the sign-in tests' fixtures

    s = fx.settings()
    run = uuid.uuid4().hex[:8]
    name = "Residencial Lote " + run
    tenant = fx.community(s, name)["tenantId"]
    email = "lote.admin.%s@example.com" % run
    password = "Lote%sAa1!" % run
    fx.user(s, email, "admin", tenant, password, "permanent")
    fx.membership(s, tenant, email, "Admin Lote", "admin")

    # A queue of this run's own: no other suite's reader can take or hide its receipts.
    sqs = fx.client("sqs", s)
    queue = sqs.create_queue(QueueName="bulk-serve-" + run)["QueueUrl"]
    env = dict(os.environ)
    env.update(s)
    env["SQS_NOTIFICATION_QUEUE_URL"] = queue
    env.pop("TOLVIA_BRIDGE_TOKEN", None)
    proc = subprocess.Popen([serve], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = proc.stdout.readline().strip()
        m = re.match(r"^(http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]{32})$", line)
        if not m:
            fail("first line of tolvia-serve: %r" % line)
        base, token = m.group(1), m.group(2)

        events = []
        events_lock = threading.Condition()

        # The server registers a stream before it answers with its header, so
        # once the answer has come every later event reaches the listener.
        listening = threading.Event()

        def listen():
            with urllib.request.urlopen(base + "/bridge/events?token=" + token, timeout=120) as stream:
                listening.set()
                name_, data = None, None
                for raw in stream:
                    text = raw.decode("utf-8").rstrip("\n")
                    if text.startswith("event: "):
                        name_ = text[len("event: "):]
                    elif text.startswith("data: "):
                        data = text[len("data: "):]
                    elif text == "" and name_ is not None:
                        with events_lock:
                            events.append((name_, json.loads(data)))
                            events_lock.notify_all()
                        name_, data = None, None

        threading.Thread(target=listen, daemon=True).start()
        if not listening.wait(60):
            fail("the event stream did not open")

        def call(obj, method, *args):
            body = json.dumps({"object": obj, "method": method, "args": list(args)}).encode()
            req = urllib.request.Request(base + "/bridge/call", data=body, method="POST",
                                         headers={"Authorization": "Bearer " + token,
                                                  "Content-Type": "application/json"})
            with urllib.request.urlopen(req, timeout=60) as r:
                answer = json.loads(r.read())
            if "error" in answer:
                fail("%s.%s: %s" % (obj, method, answer["error"]))
            return answer.get("result")

        tokens = call("AuthController", "Login", email, password)
        id_token = tokens["idToken"]
        houses = ["H%02d" % i for i in range(1, HOUSES + 1)]
        owners = {}
        for h in houses:
            owners[h] = "owner.%s.%s@example.com" % (h.lower(), run)
            call("ResidenceController", "CreateResidence",
                 {"token": id_token, "houseId": h, "ownerName": "Dueño " + h,
                  "contactEmail": owners[h], "monthlyFee": 5000})

        started = call("PaymentController", "BulkRegisterPayments",
                       {"token": id_token,
                        "payments": [{"houseId": h, "amountCents": 5000, "monthPaid": MONTH} for h in houses]})
        if set(started) != {"batchId"} or not re.match(r"^PAY-\d+$", started["batchId"]):
            fail("reply of the background road: %r" % started)
        batch = started["batchId"]

        def ours(kind):
            return [p for n, p in events if n == kind and p.get("batchId") == batch]

        deadline = time.time() + 90
        with events_lock:
            while not ours("payment:completed") and time.time() < deadline:
                events_lock.wait(1)
        time.sleep(1)  # a second completion, were there one, would arrive now
        with events_lock:
            completed = ours("payment:completed")
            progress = ours("payment:progress")
        if len(completed) != 1:
            fail("payment:completed events of the batch: %r" % completed)
        done = completed[0]
        if done["succeeded"] + done["failed"] + done["skipped"] != HOUSES or done["succeeded"] != HOUSES:
            fail("completion: %r" % done)
        if "errors" in done:
            fail("completion carries errors: %r" % done)
        if not progress or any(p["total"] != HOUSES for p in progress):
            fail("progress events: %r" % progress[:3])
        registered = {p["residenceId"] for p in progress if p["status"] == "registered"}
        if registered != set(houses):
            fail("registered houses: %r" % sorted(registered))

        dynamo = fx.client("dynamodb", s)
        table = s.get("DYNAMODB_TOLVIA_TABLE") or "tolvia"
        for h in houses:
            item = dynamo.get_item(TableName=table, ConsistentRead=True,
                                   Key={"PK": {"S": "TENANT#%s#HOUSE#%s" % (tenant, h)},
                                        "SK": {"S": "PAYMENT#" + MONTH}}).get("Item")
            if not item or item["batchID"]["S"] != "PAGO-UNICO" or item["status"]["S"] != "confirmed":
                fail("stored payment of %s: %r" % (h, item))

        subject = "Recibo de pago — %s — %s" % (name, MONTH)
        wanted = set(owners.values())
        got = set()
        deadline = time.time() + 60
        while got != wanted and time.time() < deadline:
            answer = sqs.receive_message(QueueUrl=queue, MaxNumberOfMessages=10, WaitTimeSeconds=1,
                                         VisibilityTimeout=2)
            for msg in answer.get("Messages", []):
                try:
                    body = json.loads(msg["Body"])
                except ValueError:
                    continue
                if body.get("subject") == subject and body.get("recipient") in wanted:
                    got.add(body["recipient"])
                    sqs.delete_message(QueueUrl=queue, ReceiptHandle=msg["ReceiptHandle"])
        if got != wanted:
            fail("receipts on the queue: %d of %d" % (len(got), len(wanted)))

        one = call("PaymentController", "BulkRegisterPayments",
                   {"token": id_token, "payments": [{"houseId": "H01", "amountCents": 5000, "monthPaid": MONTH}]})
        if one.get("skipped") != 1 or one.get("skipReasons") != [
                {"index": 0, "reason": "month %s already paid for H01" % MONTH}] or one.get("items") != []:
            fail("one stored month inside the call: %r" % one)
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                rc = proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                fail("tolvia-serve did not stop on SIGTERM")
        sqs.delete_queue(QueueUrl=queue)
    if rc != 0:
        fail("tolvia-serve exited with %d: %s" % (rc, proc.stderr.read()[-2000:]))
    print("bulk serve: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
