"""Replays recorded table requests byte for byte with a plain HTTP client.

    python3 list_replay.py <requests.json> <rounds>

The file holds {"url": address, "lists": {name: [request, ...]}}, each list the
HTTP requests of one list call in the order they were sent (each {"headers":
[[name, value], ...], "body": text}: the signed request as the program sent it,
the later pages with their ExclusiveStartKey). Every round sends each list's
requests one after the other on one kept-alive connection and reads each answer
whole; only the exchanges are timed (the answers are read as JSON afterwards,
to count their items). Prints one JSON object: per list the seconds of every
round and the items the last round read.
"""

import http.client
import json
import sys
import time
import urllib.parse


def main():
    path, rounds = sys.argv[1], int(sys.argv[2])
    with open(path, encoding="utf-8") as f:
        spec = json.load(f)
    url = urllib.parse.urlsplit(spec["url"])
    conn = http.client.HTTPConnection(url.hostname, url.port or 80)
    target = url.path or "/"

    def exchange(request):
        conn.request("POST", target, body=request["body"].encode("utf-8"),
                     headers={name: value for name, value in request["headers"]})
        answer = conn.getresponse()
        body = answer.read()
        if answer.status != 200:
            raise SystemExit(f"list_replay: HTTP {answer.status}: {body[:200]!r}")
        return body

    out = {}
    for name, requests in spec["lists"].items():
        seconds = []
        items = 0
        exchange(requests[0])  # warms the connection
        for _ in range(rounds):
            elapsed = 0.0
            answers = []
            for request in requests:
                start = time.perf_counter()
                answers.append(exchange(request))
                elapsed += time.perf_counter() - start
            seconds.append(elapsed)
            items = sum(len(json.loads(body).get("Items", [])) for body in answers)
        out[name] = {"seconds": seconds, "items": items}
    print(json.dumps(out))


if __name__ == "__main__":
    main()
