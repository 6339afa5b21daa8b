#!/usr/bin/env bash
# The window's memory with the sign-in page shown and, after signing in, with the
# dashboard: starts tolvia under Xvfb, waits for the page's first bound call,
# lets it settle, then reads PSS and RSS (/proc/<pid>/smaps_rollup) of tolvia and
# of the web engine's processes it started (WebKitWebProcess, WebKitNetworkProcess,
# any other child) and prints each and their sum. Also prints the time to the
# window and to the first call.
#
#   bench/window_pss.sh <path to tolvia> [services.env] [settle seconds, default 5]
#
# With a services.env (scripts/services up) the bench also makes an administrator
# of a small community on the local services (frontend/e2e/signin_fixtures.py),
# types the credentials into the window through the X test extension, waits for
# the dashboard's figures call and measures again. Without one only the sign-in
# page is measured.
set -euo pipefail

# PSS and RSS of a process and every descendant (the web engine's helper processes).
measure() {
  local procs=("$1") queue=("$1") p c name pss rss total_pss=0 total_rss=0
  while ((${#queue[@]})); do
    p="${queue[0]}"; queue=("${queue[@]:1}")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do procs+=("$c"); queue+=("$c"); done
  done
  printf '%-28s %8s %10s %10s\n' process pid "PSS MiB" "RSS MiB"
  for p in "${procs[@]}"; do
    [[ -r /proc/$p/smaps_rollup ]] || continue
    name="$(tr -d '\n' </proc/"$p"/comm)"
    pss=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup)
    rss=$(awk '/^Rss:/ {print $2}' /proc/"$p"/smaps_rollup)
    total_pss=$((total_pss + pss)); total_rss=$((total_rss + rss))
    printf '%-28s %8s %10.1f %10.1f\n' "$name" "$p" "$(echo "$pss/1024" | bc -l)" "$(echo "$rss/1024" | bc -l)"
  done
  printf '%-28s %8s %10.1f %10.1f\n' "total (${#procs[@]} processes)" "" \
    "$(echo "$total_pss/1024" | bc -l)" "$(echo "$total_rss/1024" | bc -l)"
}

if [[ "${1:-}" == "--inside" ]]; then
  exe="$2"; work="$3"; settle="$4"; email="${5:-}"; password="${6:-}"
  start=$(date +%s.%N)
  "$exe" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  window_at=""
  for _ in $(seq 1 1200); do
    kill -0 "$pid" 2>/dev/null || { echo "window_pss: tolvia exited early" >&2; sed -n 1,20p "$work/stderr" >&2; exit 1; }
    if [[ -z "$window_at" ]] && xwininfo -root -tree 2>/dev/null | grep -Eq '^ *0x[0-9a-f]+ "Tolvia": '; then
      window_at=$(date +%s.%N)
    fi
    if [[ -s "$work/calls" ]]; then break; fi
    sleep 0.02
  done
  called_at=$(date +%s.%N)
  [[ -s "$work/calls" ]] || { echo "window_pss: the page made no bound call" >&2; kill "$pid"; exit 1; }
  sleep "$settle"
  echo "== sign-in page"
  measure "$pid"
  printf 'cold start: window %.2f s, first bound call %.2f s\n' \
    "$(echo "${window_at:-$called_at} - $start" | bc -l)" "$(echo "$called_at - $start" | bc -l)"

  if [[ -n "$email" ]]; then
    # Into the page: the pointer over the window, then Tab to the e-mail field.
    python3 "$work/typist.py" move 200 200
    python3 "$work/typist.py" keys Tab
    python3 "$work/typist.py" text "$email"
    python3 "$work/typist.py" keys Tab
    python3 "$work/typist.py" text "$password"
    python3 "$work/typist.py" keys Return
    for _ in $(seq 1 1500); do
      grep -q '^DashboardController.GetDashboardKPIs$' "$work/calls" && break
      sleep 0.02
    done
    if grep -q '^DashboardController.GetDashboardKPIs$' "$work/calls"; then
      sleep "$settle"
      echo "== dashboard after sign-in"
      measure "$pid"
    else
      echo "window_pss: the dashboard was not reached after signing in" >&2
    fi
  fi
  kill -TERM "$pid"
  wait "$pid" || true
  exit 0
fi

exe="${1:?usage: bench/window_pss.sh <path to tolvia> [services.env] [settle seconds]}"
env_file="${2:-}"
settle="${3:-5}"
for tool in xvfb-run xwininfo bc; do
  command -v "$tool" >/dev/null || { echo "window_pss: $tool is missing" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [[ -n "$env_file" ]]; then
  set -a
  # shellcheck disable=SC1090
  source "$env_file"
  set +a
fi
email=""; password=""
if [[ -n "$env_file" ]]; then
  # A signed-up administrator of a community with a few houses and payments.
  fixtures="$(cd "$(dirname "$0")/.." && pwd)/frontend/e2e/signin_fixtures.py"
  tag="$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')"
  email="pss.admin.$tag@example.com"; password="Pss${tag}Aa1!"
  year="$(TZ=America/Panama date +%Y)"
  export TOLVIA_SERVICES_ENV="$env_file"
  tenant="$(python3 "$fixtures" community "Memoria $tag" | python3 -c 'import json,sys; print(json.load(sys.stdin)["tenantId"])')"
  python3 "$fixtures" user "$email" admin "$tenant" "$password" permanent >/dev/null
  python3 "$fixtures" membership "$tenant" "$email" "Memoria" admin >/dev/null
  python3 "$fixtures" residence "$tenant" "M1,M2,M3,M4" "Dueño {house}" "{house}.$tag@example.com" 5000 >/dev/null
  python3 "$fixtures" payment "$tenant" M1 "$year-01,$year-02,$year-03" 5000 confirmed >/dev/null
fi
# Types into the window under the pointer through the X test extension.
cat >"$work/typist.py" <<'PY'
import ctypes, sys, time
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
d = x11.XOpenDisplay(None)
NAMES = {"@": "at", "!": "exclam", ".": "period", "-": "minus", "_": "underscore"}
SHIFTED = set("ABCDEFGHIJKLMNOPQRSTUVWXYZ!@_")
def press(name, shift=False):
    code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(name.encode()))
    shift_code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(b"Shift_L"))
    if shift: xtst.XTestFakeKeyEvent(d, shift_code, 1, 0)
    xtst.XTestFakeKeyEvent(d, code, 1, 0)
    xtst.XTestFakeKeyEvent(d, code, 0, 0)
    if shift: xtst.XTestFakeKeyEvent(d, shift_code, 0, 0)
    x11.XFlush(d)
    time.sleep(0.03)
if sys.argv[1] == "move":
    xtst.XTestFakeMotionEvent(d, -1, int(sys.argv[2]), int(sys.argv[3]), 0)
    x11.XFlush(d)
elif sys.argv[1] == "keys":
    for k in sys.argv[2:]: press(k)
else:
    for ch in sys.argv[2]: press(NAMES.get(ch, ch.lower()), ch in SHIFTED)
PY
export TOLVIA_BRIDGE_TRACE_FILE="$work/calls"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside "$exe" "$work" "$settle" "$email" "$password"
