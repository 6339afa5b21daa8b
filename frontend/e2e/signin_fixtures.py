#!/usr/bin/env python3
"""Records of the sign-in browser tests, made on the local cloud services.

Reads the services' settings from the file named by TOLVIA_SERVICES_ENV (the
file scripts/services writes) and answers JSON on stdout.

  signin_fixtures.py community NAME                 -> {"tenantId": ...}
  signin_fixtures.py user EMAIL ROLE TENANT PASSWORD temporary|permanent
  signin_fixtures.py membership TENANT EMAIL NAME ROLE
  signin_fixtures.py withdraw TENANT EMAIL           (deletes that membership, as an administrator's
                                                   removal of the member does)
  signin_fixtures.py residence TENANT HOUSE[,HOUSE...] OWNER EMAIL FEE_CENTS
  signin_fixtures.py payment TENANT HOUSE MONTH[,MONTH...] AMOUNT_CENTS STATUS
  signin_fixtures.py mail RECIPIENT SUBJECT      -> the queued e-mail (waits up to 20 s; other
                                                   messages read meanwhile stay hidden for 15 s,
                                                   so the reads walk the whole queue)
"""

import json
import os
import sys
import time
import uuid

import boto3


def settings():
    path = os.environ.get("TOLVIA_SERVICES_ENV", "")
    if not path or not os.path.exists(path):
        sys.exit("signin_fixtures: TOLVIA_SERVICES_ENV does not name the services' settings file")
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#") and "=" in line:
                key, value = line.split("=", 1)
                values[key.strip()] = value.strip()
    return values


# Per-service endpoints as the program reads them (the table may sit on its own emulator).
ENDPOINT_SETTINGS = {"dynamodb": "AWS_ENDPOINT_URL_DYNAMODB", "cognito-idp": "AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER"}


def client(service, s):
    return boto3.client(
        service,
        endpoint_url=s.get(ENDPOINT_SETTINGS.get(service, "")) or s["AWS_ENDPOINT_URL"],
        region_name=s.get("AWS_REGION", "us-east-1"),
        aws_access_key_id=s.get("AWS_ACCESS_KEY_ID", "testing"),
        aws_secret_access_key=s.get("AWS_SECRET_ACCESS_KEY", "testing"),
    )


def community(s, name):
    tenant_id = "e2e" + uuid.uuid4().hex[:12]
    client("dynamodb", s).put_item(
        TableName=s.get("DYNAMODB_TOLVIA_TABLE") or "tolvia",
        Item={
            "PK": {"S": "TENANT#" + tenant_id},
            "SK": {"S": "METADATA"},
            "tenantID": {"S": tenant_id},
            "name": {"S": name},
            "dueDay": {"N": "5"},
            "delinquencyMonths": {"N": "3"},
            "reminderTemplate": {"S": ""},
            "delinquencyTemplate": {"S": ""},
        },
        ConditionExpression="attribute_not_exists(PK)",
    )
    return {"tenantId": tenant_id}


def user(s, email, role, tenant_id, password, kind):
    idp = client("cognito-idp", s)
    pool = s["COGNITO_USER_POOL_ID"]
    idp.admin_create_user(
        UserPoolId=pool,
        Username=email,
        TemporaryPassword=password,
        MessageAction="SUPPRESS",
        UserAttributes=[
            {"Name": "email", "Value": email},
            {"Name": "custom:tenant_id", "Value": tenant_id},
        ],
    )
    idp.admin_add_user_to_group(UserPoolId=pool, Username=email, GroupName=role)
    if kind == "permanent":
        idp.admin_set_user_password(UserPoolId=pool, Username=email, Password=password, Permanent=True)
    return {"email": email}


def membership(s, tenant_id, email, name, role):
    e = email.lower()
    client("dynamodb", s).put_item(
        TableName=s.get("DYNAMODB_TOLVIA_TABLE") or "tolvia",
        Item={
            "PK": {"S": "TENANT#" + tenant_id},
            "SK": {"S": "USER#" + e},
            "GSI1PK": {"S": "TENANT#" + tenant_id},
            "GSI1SK": {"S": "USER#" + e},
            "GSI3PK": {"S": "EMAIL#" + e},
            "GSI3SK": {"S": "TENANT#" + tenant_id},
            "tenantID": {"S": tenant_id},
            "name": {"S": name},
            "email": {"S": e},
            "role": {"S": role},
            "status": {"S": "active"},
        },
        ConditionExpression="attribute_not_exists(PK)",
    )
    return {"tenantId": tenant_id, "email": e}


def withdraw(s, tenant_id, email):
    e = email.lower()
    client("dynamodb", s).delete_item(
        TableName=s.get("DYNAMODB_TOLVIA_TABLE") or "tolvia",
        Key={"PK": {"S": "TENANT#" + tenant_id}, "SK": {"S": "USER#" + e}},
        ConditionExpression="attribute_exists(PK)",
    )
    return {"tenantId": tenant_id, "email": e}


def residence(s, tenant_id, houses, owner, email, fee_cents):
    """One active residence per house of HOUSES (comma-separated); "{house}" in OWNER and
    EMAIL stands for the house (lower-cased in EMAIL)."""
    return [
        one_residence(s, tenant_id, h, owner.replace("{house}", h), email.replace("{house}", h.lower()), fee_cents)
        for h in houses.split(",")
    ]


def one_residence(s, tenant_id, house, owner, email, fee_cents):
    pk = "TENANT#%s#HOUSE#%s" % (tenant_id, house)
    client("dynamodb", s).put_item(
        TableName=s.get("DYNAMODB_TOLVIA_TABLE") or "tolvia",
        Item={
            "PK": {"S": pk},
            "SK": {"S": "METADATA"},
            "GSI1PK": {"S": "TENANT#" + tenant_id},
            "GSI1SK": {"S": "HOUSE#%s#METADATA" % house},
            "tenantID": {"S": tenant_id},
            "houseID": {"S": house},
            "ownerName": {"S": owner},
            "contactEmail": {"S": email},
            "monthlyFee": {"N": str(int(fee_cents))},
            "status": {"S": "active"},
        },
        ConditionExpression="attribute_not_exists(PK)",
    )
    return {"houseId": house}


def payment(s, tenant_id, house, months, amount_cents, status):
    """One payment per month of MONTHS (comma-separated)."""
    return [one_payment(s, tenant_id, house, m, amount_cents, status) for m in months.split(",")]


def one_payment(s, tenant_id, house, month, amount_cents, status):
    pk = "TENANT#%s#HOUSE#%s" % (tenant_id, house)
    payment_id = "PAY-%s-%s-%s" % (house, month.replace("-", ""), uuid.uuid4().hex[:4].upper())
    client("dynamodb", s).put_item(
        TableName=s.get("DYNAMODB_TOLVIA_TABLE") or "tolvia",
        Item={
            "PK": {"S": pk},
            "SK": {"S": "PAYMENT#" + month},
            "GSI1PK": {"S": "TENANT#" + tenant_id},
            "GSI1SK": {"S": "HOUSE#%s#PAYMENT#%s" % (house, month)},
            "GSI4PK": {"S": "PAYMENT#" + payment_id},
            "GSI4SK": {"S": pk + "#PAYMENT#" + month},
            "paymentID": {"S": payment_id},
            "tenantID": {"S": tenant_id},
            "houseID": {"S": house},
            "amount": {"N": str(int(amount_cents))},
            "monthPaid": {"S": month},
            "dateLogged": {"S": month + "-02T00:00:00Z"},
            "status": {"S": status},
            "batchID": {"S": "PAGO-UNICO"},
        },
        ConditionExpression="attribute_not_exists(PK)",
    )
    return {"paymentId": payment_id}


def queued_mails(s, seconds):
    """Walks the queue for `seconds`, yielding (id, body, take) for every JSON e-mail on it;
    take() deletes that message. The messages passed over stay hidden for 15 s, so that
    the next receives reach past them and a long queue is walked whole."""
    sqs = client("sqs", s)
    url = s["SQS_NOTIFICATION_QUEUE_URL"]
    deadline = time.time() + seconds
    while time.time() < deadline:
        got = sqs.receive_message(QueueUrl=url, MaxNumberOfMessages=10, WaitTimeSeconds=1, VisibilityTimeout=15)
        for m in got.get("Messages", []):
            try:
                body = json.loads(m["Body"])
            except ValueError:
                continue
            if isinstance(body, dict):
                yield m["MessageId"], body, lambda handle=m["ReceiptHandle"]: sqs.delete_message(
                    QueueUrl=url, ReceiptHandle=handle)


def mail(s, recipient, subject):
    for _, body, take in queued_mails(s, 20):
        if body.get("recipient") == recipient and body.get("subject") == subject:
            take()
            return body
    return None


def queue(s, name):
    """A new queue of that name on the local services, for one run of the browser tests."""
    return {"queueUrl": client("sqs", s).create_queue(QueueName=name)["QueueUrl"]}


def drop_queue(s, url):
    client("sqs", s).delete_queue(QueueUrl=url)
    return {"deleted": url}


def main(argv):
    s = settings()
    commands = {
        "community": (community, 1),
        "user": (user, 5),
        "membership": (membership, 4),
        "withdraw": (withdraw, 2),
        "residence": (residence, 5),
        "payment": (payment, 5),
        "mail": (mail, 2),
        "queue": (queue, 1),
        "drop-queue": (drop_queue, 1),
    }
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.exit(__doc__)
    fn, _ = commands[argv[1]]
    print(json.dumps(fn(s, *argv[2:])))


if __name__ == "__main__":
    main(sys.argv)
