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

from signin_fixtures import queued_mails, settings


def mails(s, domain, count):
    found = {}
    if int(count) > 0:
        for message_id, body, take in queued_mails(s, 30):
            if str(body.get("recipient", "")).endswith("@" + domain):
                found[message_id] = body
                take()
                if len(found) >= int(count):
                    break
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
