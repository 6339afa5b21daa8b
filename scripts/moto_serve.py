#!/usr/bin/env python3
"""Runs moto on a loopback port when it serves the table too
(TOLVIA_LOCAL_TABLE=moto; by default the table lives on DynamoDB Local and
scripts/services runs plain moto).

The same server as `moto_server`, with one difference: DynamoDB requests are
served one at a time. moto copies a whole table at the start of every
TransactWriteItems and fails with an internal error when another request
writes that table meanwhile; the real service has no such limit, and the test
suites write the shared table from many processes at once. Queue long polls
and user-pool calls still run concurrently.
"""
import argparse
import signal
import sys
import threading

from werkzeug.serving import run_simple
from moto.moto_server.werkzeug_app import DomainDispatcherApplication, create_backend_app


class SerialDynamoDB:
    def __init__(self, app):
        self.app = app
        self.lock = threading.Lock()

    def __call__(self, environ, start_response):
        target = environ.get("HTTP_X_AMZ_TARGET", "")
        if not target.startswith("DynamoDB_"):
            return self.app(environ, start_response)
        with self.lock:
            # Materialise the body while holding the lock.
            return list(self.app(environ, start_response))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-H", "--host", default="127.0.0.1")
    parser.add_argument("-p", "--port", type=int, required=True)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(0))
    import os
    os.environ.setdefault("MOTO_PORT", str(args.port))
    app = DomainDispatcherApplication(create_backend_app)
    app.debug = True
    run_simple(args.host, args.port, SerialDynamoDB(app), threaded=True, use_reloader=False)


if __name__ == "__main__":
    main()
