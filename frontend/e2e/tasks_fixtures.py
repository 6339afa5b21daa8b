#!/usr/bin/env python3
"""Queue reads of the task panel road, on the local services.

  tasks_fixtures.py mails DOMAIN COUNT
      takes the queued e-mails to addresses @DOMAIN off the queue (up to COUNT, at most
      30 s) and answers {"mails": [...]}. Other messages stay on the queue: each is only
      hidden for a few seconds once read, so that however many wait ahead of ours, the
      reads walk the whole queue.
"""

import json
import sys
import time

from signin_fixtures import client, settings

HIDE_SECONDS = 15


def mails(s, domain, count):
    sqs = client("sqs", s)
    url = s["SQS_NOTIFICATION_QUEUE_URL"]
    found = {}
    until = time.time() + 30
    while len(found) < int(count) and time.time() < until:
        got = sqs.receive_message(
            QueueUrl=url, MaxNumberOfMessages=10, WaitTimeSeconds=1, VisibilityTimeout=HIDE_SECONDS
        )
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
    if len(argv) != 4 or argv[1] != "mails":
        sys.exit(__doc__)
    print(json.dumps(mails(settings(), argv[2], argv[3])))


if __name__ == "__main__":
    main(sys.argv)
