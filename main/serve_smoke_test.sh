#!/usr/bin/env bash
# tolvia-serve end to end: its first line, the served page, a bound call with and
# without the token, --port and TOLVIA_BRIDGE_TOKEN, and a clean stop on SIGTERM.
#   serve_smoke_test.sh <path to tolvia-serve>
set -euo pipefail
serve="$1"
work="$(mktemp -d)"
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [[ -f "$work/stderr" ]] && cat "$work/stderr" >&2; exit 1; }

start() {  # start [args...]: runs the server, waits for its first line into $line
  : >"$work/stdout"
  "$serve" "$@" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  for _ in $(seq 1 300); do
    [[ -s "$work/stdout" ]] && break
    kill -0 "$pid" 2>/dev/null || fail "tolvia-serve exited early"
    sleep 0.1
  done
  line="$(head -n1 "$work/stdout")"
}

stop() {  # SIGTERM must end it with status 0
  kill -TERM "$pid"
  local rc=0
  wait "$pid" || rc=$?
  pid=""
  [[ $rc -eq 0 ]] || fail "tolvia-serve exited with $rc after SIGTERM"
}

unset TOLVIA_BRIDGE_TOKEN
start
[[ "$line" =~ ^http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]{32})$ ]] || fail "first line: $line"
port="${BASH_REMATCH[1]}"
token="${BASH_REMATCH[2]}"
base="http://127.0.0.1:$port"

code="$(curl -s -o "$work/page" -w '%{http_code}' "$line")"
[[ "$code" == 200 ]] || fail "GET page: $code"
grep -q '<div id="root"\|<main>' "$work/page" || fail "the page is not the interface"
grep -q 'tolvia:bridge-token' "$work/page" || fail "the page carries no bridge script"

call='{"object":"App","method":"GetVersion","args":[]}'
answer="$(curl -s -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -d "$call" "$base/bridge/call")"
[[ "$answer" =~ ^\{\"result\":\"[0-9]+\.[0-9]+\.[0-9]+\"\}$ ]] || fail "GetVersion: $answer"
code="$(curl -s -o /dev/null -w '%{http_code}' -d "$call" "$base/bridge/call")"
[[ "$code" == 403 ]] || fail "a call without the token: $code"
code="$(curl -s -o /dev/null -w '%{http_code}' -H "Host: localhost:$port" "$base/")"
[[ "$code" == 403 ]] || fail "a foreign Host: $code"
stop

# A fixed port and a token from the environment.
TOLVIA_BRIDGE_TOKEN=fixedtoken start --port "$port"
[[ "$line" == "http://127.0.0.1:$port/?token=fixedtoken" ]] || fail "first line with --port/token: $line"
answer="$(curl -s -H 'Authorization: Bearer fixedtoken' -d "$call" "http://127.0.0.1:$port/bridge/call")"
[[ "$answer" == *'"result"'* ]] || fail "call with the environment's token: $answer"
stop
echo "serve smoke: ok"
