#!/usr/bin/env python3
"""What the payment import left in the table, read back with boto3 on the local
services named by TOLVIA_SERVICES_ENV, for the import's browser tests.

  import_fixtures.py stored TENANT
      -> {"residences": [house...], "residents": n,
          "payments": {"house|YYYY-MM": {"amount": cents, "status": ...}}}
"""

import json
import sys


import signin_fixtures


def stored(s, tenant_id):
    table_name = s.get("DYNAMODB_TOLVIA_TABLE") or "tolvia"
    dynamodb = signin_fixtures.client("dynamodb", s)
    prefix = "TENANT#" + tenant_id + "#HOUSE#"
    out = {"residences": [], "residents": 0, "payments": {}}
    kwargs = {
        "TableName": table_name,
        "FilterExpression": "begins_with(PK, :p)",
        "ExpressionAttributeValues": {":p": {"S": prefix}},
    }
    while True:
        page = dynamodb.scan(**kwargs)
        for item in page.get("Items", []):
            house = item["PK"]["S"][len(prefix):]
            sk = item["SK"]["S"]
            if sk == "METADATA":
                out["residences"].append(house)
            elif sk.startswith("RESIDENT#"):
                out["residents"] += 1
            elif sk.startswith("PAYMENT#"):
                amount = item.get("amount", {}).get("N", "0")
                out["payments"][house + "|" + sk[len("PAYMENT#"):]] = {
                    "amount": int(amount),
                    "status": item.get("status", {}).get("S", ""),
                }
        if "LastEvaluatedKey" not in page:
            break
        kwargs["ExclusiveStartKey"] = page["LastEvaluatedKey"]
    out["residences"].sort()
    return out


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "stored":
        sys.exit(__doc__)
    print(json.dumps(stored(signin_fixtures.settings(), sys.argv[2])))
