"""Replays recorded table requests byte for byte with a plain HTTP client.

    python3 list_replay.py <requests.json>

The file holds {"url": address, "lists": {name: [request, ...]}}, each list the
HTTP requests of one list call in the order they were sent (each {"headers":
[[name, value], ...], "body": text}: the signed request as the program sent it,
the later pages with their ExclusiveStartKey). Each line read from standard
input names a list: its requests are sent one after the other on one
kept-alive connection and each answer is read whole (the first time a list is
named, once more beforehand to warm the connection); only the exchanges are
timed (the answers are read as JSON afterwards, to count their items). Answers
each line with one line of JSON: {"seconds": the round's time, "items": the
items it read}. Ends at the end of its input.
"""

import http.client
import json
import sys
import time
import urllib.parse


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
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

    warmed = set()
    for line in sys.stdin:
        name = line.strip()
        requests = spec["lists"][name]
        if name not in warmed:
            exchange(requests[0])
            warmed.add(name)
        elapsed = 0.0
        answers = []
        for request in requests:
            start = time.perf_counter()
            answers.append(exchange(request))
            elapsed += time.perf_counter() - start
        items = sum(len(json.loads(body).get("Items", [])) for body in answers)
        print(json.dumps({"seconds": elapsed, "items": items}), flush=True)


if __name__ == "__main__":
    main()
