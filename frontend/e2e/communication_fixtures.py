#!/usr/bin/env python3
"""Queue reads of the communications browser tests, on the local services.

Reads the services' settings from the file named by TOLVIA_SERVICES_ENV and answers JSON.

  communication_fixtures.py mails DOMAIN COUNT
      the queued e-mails to addresses @DOMAIN (up to COUNT, at most 30 s),
      taken off the queue; other messages stay, each hidden for a few seconds
      once read, so that however many wait ahead, the reads walk the whole
      queue                                                    -> {"mails": [...]}
"""

import json
import sys
import time

from signin_fixtures import client, settings


def mails(s, domain, count):
    sqs = client("sqs", s)
    url = s["SQS_NOTIFICATION_QUEUE_URL"]
    found = {}
    until = time.time() + 30
    while len(found) < int(count) and time.time() < until:
        got = sqs.receive_message(QueueUrl=url, MaxNumberOfMessages=10, WaitTimeSeconds=1, VisibilityTimeout=15)
        for m in got.get("Messages", []):
            try:
                body = json.loads(m["Body"])
            except ValueError:
                continue
            if str(body.get("recipient", "")).endswith("@" + domain):
                found[m["MessageId"]] = body
                sqs.delete_message(QueueUrl=url, ReceiptHandle=m["ReceiptHandle"])
    return {"mails": list(found.values())}


def main(argv):
    s = settings()
    commands = {"mails": (mails, 2)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.exit(__doc__)
    fn, _ = commands[argv[1]]
    print(json.dumps(fn(s, *argv[2:])))


if __name__ == "__main__":
    main(sys.argv)
