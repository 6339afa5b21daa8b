#!/usr/bin/env python3
"""Provisions the local cloud services with what Tolvia expects to exist.

Creates, when missing: the DynamoDB table with its global secondary indexes, the
user pool (custom attribute tenant_id, groups admin and treasurer) with its app
client, the identity pool bound to that pool and client, and the notification
queue. Idempotent: existing resources are found by name and reused.

Usage: provision_services.py MOTO_ENDPOINT TABLE_ENDPOINT ENV_FILE
The table lives at TABLE_ENDPOINT (DynamoDB Local, or moto itself); the user
pool, identity pool and queue on moto. Writes the settings a run needs to
ENV_FILE (atomically).
"""

import os
import sys
import tempfile

import boto3
from botocore.config import Config

REGION = "us-east-1"
# The local services accept any keys; these are moto's documented placeholders.
ACCESS_KEY = "testing"
SECRET_KEY = "testing"

USER_POOL_NAME = "tolvia-local"
APP_CLIENT_NAME = "tolvia-local-app"
IDENTITY_POOL_NAME = "tolvia_local"
QUEUE_NAME = "tolvia-notifications"
GROUPS = ("admin", "treasurer")


def client(service, endpoint):
    return boto3.client(
        service,
        endpoint_url=endpoint,
        region_name=REGION,
        aws_access_key_id=ACCESS_KEY,
        aws_secret_access_key=SECRET_KEY,
        config=Config(retries={"max_attempts": 3, "mode": "standard"}),
    )


def ensure_table(ddb, name):
    try:
        ddb.describe_table(TableName=name)
        return
    except ddb.exceptions.ResourceNotFoundException:
        pass
    keys = ["PK", "SK"]
    indexes = []
    for index, projection in (("GSI1", "ALL"), ("GSI3", "ALL"), ("GSI4", "KEYS_ONLY"), ("GSI5", "ALL")):
        pk, sk = index + "PK", index + "SK"
        keys += [pk, sk]
        indexes.append(
            {
                "IndexName": index,
                "KeySchema": [
                    {"AttributeName": pk, "KeyType": "HASH"},
                    {"AttributeName": sk, "KeyType": "RANGE"},
                ],
                "Projection": {"ProjectionType": projection},
            }
        )
    ddb.create_table(
        TableName=name,
        AttributeDefinitions=[{"AttributeName": k, "AttributeType": "S"} for k in keys],
        KeySchema=[
            {"AttributeName": "PK", "KeyType": "HASH"},
            {"AttributeName": "SK", "KeyType": "RANGE"},
        ],
        GlobalSecondaryIndexes=indexes,
        BillingMode="PAY_PER_REQUEST",
    )


def ensure_user_pool(idp):
    pool_id = None
    for page in idp.get_paginator("list_user_pools").paginate(MaxResults=60):
        for pool in page.get("UserPools", []):
            if pool["Name"] == USER_POOL_NAME:
                pool_id = pool["Id"]
    if pool_id is None:
        pool_id = idp.create_user_pool(
            PoolName=USER_POOL_NAME,
            Schema=[
                {
                    "Name": "tenant_id",
                    "AttributeDataType": "String",
                    "Mutable": True,
                    "StringAttributeConstraints": {"MinLength": "1", "MaxLength": "256"},
                }
            ],
            MfaConfiguration="OPTIONAL",
            # The standard policy of a new pool, spelled out so that local runs
            # refuse the passwords a real pool refuses.
            Policies={
                "PasswordPolicy": {
                    "MinimumLength": 8,
                    "RequireUppercase": True,
                    "RequireLowercase": True,
                    "RequireNumbers": True,
                    "RequireSymbols": True,
                    "TemporaryPasswordValidityDays": 7,
                }
            },
        )["UserPool"]["Id"]

    groups = {g["GroupName"] for g in idp.list_groups(UserPoolId=pool_id).get("Groups", [])}
    for group in GROUPS:
        if group not in groups:
            idp.create_group(UserPoolId=pool_id, GroupName=group)

    client_id = None
    for c in idp.list_user_pool_clients(UserPoolId=pool_id, MaxResults=60).get("UserPoolClients", []):
        if c["ClientName"] == APP_CLIENT_NAME:
            client_id = c["ClientId"]
    # The ID token must carry the e-mail and community attributes: the access
    # wrapper finds the caller's memberships by e-mail.
    client_settings = dict(
        ExplicitAuthFlows=["ALLOW_USER_PASSWORD_AUTH", "ALLOW_REFRESH_TOKEN_AUTH"],
        ReadAttributes=["email", "custom:tenant_id"],
    )
    if client_id is None:
        client_id = idp.create_user_pool_client(
            UserPoolId=pool_id,
            ClientName=APP_CLIENT_NAME,
            GenerateSecret=False,
            **client_settings,
        )["UserPoolClient"]["ClientId"]
    else:
        idp.update_user_pool_client(UserPoolId=pool_id, ClientId=client_id, **client_settings)
    return pool_id, client_id


def ensure_identity_pool(ci, pool_id, client_id):
    for pool in ci.list_identity_pools(MaxResults=60).get("IdentityPools", []):
        if pool["IdentityPoolName"] == IDENTITY_POOL_NAME:
            return pool["IdentityPoolId"]
    return ci.create_identity_pool(
        IdentityPoolName=IDENTITY_POOL_NAME,
        AllowUnauthenticatedIdentities=False,
        CognitoIdentityProviders=[
            {
                "ProviderName": f"cognito-idp.{REGION}.amazonaws.com/{pool_id}",
                "ClientId": client_id,
                "ServerSideTokenCheck": False,
            }
        ],
    )["IdentityPoolId"]


def write_env(path, values):
    directory = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".services.env.", dir=directory)
    with os.fdopen(fd, "w") as out:
        out.write("# Local cloud services; written by scripts/services up.\n")
        for key, value in values:
            out.write(f"{key}={value}\n")
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 4:
        print("usage: provision_services.py MOTO_ENDPOINT TABLE_ENDPOINT ENV_FILE", file=sys.stderr)
        return 2
    endpoint, table_endpoint, env_file = sys.argv[1], sys.argv[2], sys.argv[3]
    table = os.environ.get("DYNAMODB_TOLVIA_TABLE") or "tolvia"

    ensure_table(client("dynamodb", table_endpoint), table)
    pool_id, client_id = ensure_user_pool(client("cognito-idp", endpoint))
    identity_pool_id = ensure_identity_pool(client("cognito-identity", endpoint), pool_id, client_id)
    queue_url = client("sqs", endpoint).create_queue(QueueName=QUEUE_NAME)["QueueUrl"]

    write_env(
        env_file,
        [
            ("AWS_ENDPOINT_URL", endpoint),
            ("AWS_ENDPOINT_URL_DYNAMODB", table_endpoint),
            ("AWS_REGION", REGION),
            ("AWS_DEFAULT_REGION", REGION),
            ("AWS_ACCESS_KEY_ID", ACCESS_KEY),
            ("AWS_SECRET_ACCESS_KEY", SECRET_KEY),
            ("DYNAMODB_TOLVIA_TABLE", table),
            ("COGNITO_USER_POOL_ID", pool_id),
            ("COGNITO_APP_CLIENT_ID", client_id),
            ("COGNITO_REGION", REGION),
            ("COGNITO_IDENTITY_POOL_ID", identity_pool_id),
            ("COGNITO_IDENTITY_POOL_REGION", REGION),
            ("SQS_NOTIFICATION_QUEUE_URL", queue_url),
            ("MOTO_COGNITO_IDP_USER_POOL_ENABLE_TOTP", "true"),
        ],
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
