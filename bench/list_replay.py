"""Replays recorded Query requests with boto3 against the same local table.

    python3 list_replay.py <requests.json> <rounds>

The file holds {"endpoint": url, "region": name, "lists": {name: [request, ...]}},
each list the Query requests of one list call in the order they were sent (the
later pages carry their ExclusiveStartKey). Every round sends each list's
requests one after the other with boto3's low-level client, which decodes each
answer into its attribute maps. Prints one JSON object: per list the seconds of
every round and the items the last round read.
"""

import json
import sys
import time

import boto3
from botocore.config import Config


def main():
    path, rounds = sys.argv[1], int(sys.argv[2])
    with open(path, encoding="utf-8") as f:
        spec = json.load(f)
    client = boto3.client(
        "dynamodb",
        endpoint_url=spec["endpoint"],
        region_name=spec["region"],
        config=Config(retries={"max_attempts": 1}, parameter_validation=False),
    )
    out = {}
    for name, requests in spec["lists"].items():
        seconds = []
        items = 0
        client.query(**requests[0])  # warms the connection and the client's models
        for _ in range(rounds):
            items = 0
            start = time.perf_counter()
            for request in requests:
                items += len(client.query(**request).get("Items", []))
            seconds.append(time.perf_counter() - start)
        out[name] = {"seconds": seconds, "items": items}
    print(json.dumps(out))


if __name__ == "__main__":
    main()
