"""Resident memory of tolvia-serve over repeated calls of each screen.

    TOLVIA_SERVICES_ENV=... python3 serve_memory.py <repository> <tolvia-serve> [<tolvia-serve> ...]
        [--houses 1000] [--months 24] [--calls 20] [--env NAME=VALUE,NAME=VALUE] ...

Seeds one community of `houses` houses with `months` paid months each on the local
services (scripts/services up), signs in through each server given (a build before
and after a change, side by side), and calls each screen (dashboard, residence list,
transactions, staff) `calls` times in a row on the same server. Prints, per screen and
server, the server's resident memory (VmRSS) after the first and after the last call,
their ratio, the growth a call and the median time of a call. Each --env adds one more run of every server with
those variables set (for example MIMALLOC_PAGE_RESET=0 for the allocator's own defaults).
Asserts nothing.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time
import urllib.request

SCREENS = [("DashboardController", "GetDashboardKPIs"), ("ResidenceController", "ListResidences"),
           ("FinanceController", "ListTransactions"), ("StaffController", "ListStaff")]


def seed(fx, s, houses, months):
    run = str(os.getpid())
    tenant = fx.community(s, "Residencial Memoria " + run)["tenantId"]
    email, password = "memoria.%s@example.com" % run, "Memoria%sAa1!" % run
    fx.user(s, email, "admin", tenant, password, "permanent")
    fx.membership(s, tenant, email, "Admin Memoria", "admin")

    # The fixtures write one item a call; record their items and write them in batches.
    items = []

    class Recorder:
        def put_item(self, TableName=None, Item=None, **kw):
            items.append(Item)

    real_client = fx.client
    fx.client = lambda service, s_: Recorder() if service == "dynamodb" else real_client(service, s_)
    try:
        for h in range(1, houses + 1):
            fx.one_residence(s, tenant, "%d" % h, "Propietario %d" % h, "casa%d@example.com" % h, "7500")
            for m in range(months):
                fx.one_payment(s, tenant, "%d" % h, "%04d-%02d" % (2025 + m // 12, 1 + m % 12), "7500", "paid")
    finally:
        fx.client = real_client
    import boto3
    from boto3.dynamodb.types import TypeDeserializer
    table = boto3.resource("dynamodb", endpoint_url=s.get("AWS_ENDPOINT_URL_DYNAMODB"), region_name=s.get("AWS_REGION"),
                           aws_access_key_id="test", aws_secret_access_key="test").Table(
                               s.get("DYNAMODB_TOLVIA_TABLE") or "tolvia")
    td = TypeDeserializer()
    started = time.time()
    with table.batch_writer() as w:
        for it in items:
            w.put_item(Item={k: td.deserialize(v) for k, v in it.items()})
    print("seeded %d items in %.0f s" % (len(items), time.time() - started), flush=True)
    return email, password


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def lazy_free_mib(pid):
    """Resident pages given back with MADV_FREE, which the kernel takes only under pressure."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("LazyFree:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def measure(serve, s, extra, email, password, calls):
    """Answers {method: (resident MiB after each call, seconds of each call)} for one server run."""
    env = dict(os.environ)
    env.update(s)
    env.update(extra)
    env.pop("TOLVIA_BRIDGE_TOKEN", None)
    p = subprocess.Popen([serve], stdout=subprocess.PIPE, env=env)
    try:
        first = p.stdout.readline().decode().strip()
        m = re.match(r"^(http://127\.0\.0\.1:[0-9]+)/\?token=([0-9a-f]+)$", first)
        if not m:
            sys.exit("serve_memory: unexpected first line from %s: %r" % (serve, first))
        base, bridge = m.group(1), m.group(2)

        def call(obj, method, args):
            req = urllib.request.Request(
                base + "/bridge/call", data=json.dumps({"object": obj, "method": method, "args": args}).encode(),
                headers={"Authorization": "Bearer " + bridge, "Content-Type": "application/json"})
            return urllib.request.urlopen(req, timeout=600).read()

        login = call("AuthController", "Login", [email, password])
        token = re.search(r'"idToken"\s*:\s*"([^"]*)"', login.decode())
        if not token:
            sys.exit("serve_memory: sign-in failed: %s" % login[:300])
        out = {}
        for obj, method in SCREENS:
            trail, seconds, lazy = [], [], []
            for i in range(calls):
                started = time.monotonic()
                answer = call(obj, method, [{"token": token.group(1)}])
                seconds.append(time.monotonic() - started)
                if i == 0 and answer.startswith(b'{"error"'):
                    print("   ", method, answer[:200].decode(errors="replace"), flush=True)
                trail.append(resident_mib(p.pid))
                lazy.append(lazy_free_mib(p.pid))
            out[method] = (trail, seconds, lazy)
        return out
    finally:
        p.terminate()
        p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("repository")
    ap.add_argument("serve", nargs="+")
    ap.add_argument("--houses", type=int, default=1000)
    ap.add_argument("--months", type=int, default=24)
    ap.add_argument("--calls", type=int, default=20)
    ap.add_argument("--env", action="append", default=[])
    args = ap.parse_args()
    sys.path.insert(0, os.path.join(args.repository, "frontend", "e2e"))
    import signin_fixtures as fx
    s = fx.settings()
    email, password = seed(fx, s, args.houses, args.months)

    configs = [{}] + [dict(kv.split("=", 1) for kv in e.split(",") if kv) for e in args.env]
    runs = []
    for serve in args.serve:
        for extra in configs:
            label = serve if not extra else "%s %s" % (serve, " ".join("%s=%s" % kv for kv in extra.items()))
            runs.append((label, measure(serve, s, extra, email, password, args.calls)))
    n = args.calls
    for label, got in runs:
        print("\n%s (%d houses x %d months, %d calls a screen)" % (label, args.houses, args.months, n))
        print("  %-18s %12s %12s %7s %11s %9s" % ("screen", "after 1", "after %d" % n, "ratio", "a call", "median"))
        for _, method in SCREENS:
            trail, seconds, lazy = got[method]
            a, b = trail[0], trail[-1]
            print("  %-18s %8.1f MiB %8.1f MiB %6.2fx %+7.2f MiB %7.3f s" % (
                method, a, b, b / a, (b - a) / max(1, n - 1), sorted(seconds)[len(seconds) // 2]))
            print("    per call: " + " ".join("%.0f" % x for x in trail))
            if any(lazy):
                print("    of which lazily freed: " + " ".join("%.0f" % x for x in lazy))
    if len(runs) > 1:
        print("\nratio after %d calls, side by side" % n)
        print("  %-18s " % "screen" + " ".join("%14s" % ("run %d" % (i + 1)) for i in range(len(runs))))
        for _, method in SCREENS:
            print("  %-18s " % method + " ".join("%13.2fx" % (r[method][0][-1] / r[method][0][0]) for _, r in runs))
        for i, (label, _) in enumerate(runs):
            print("  run %d: %s" % (i + 1, label))


if __name__ == "__main__":
    main()
