#!/usr/bin/env bash
# The window's memory against the bare window's: in each run, under Xvfb, first the
# bare window (bench/window_bare: the same composition, window and web engine
# settings, a page of a few lines that makes one bound call), then tolvia with the
# sign-in page and, after signing in, with the dashboard. Each window starts with
# data folders of its own, waits for its page's first bound call, lets it settle,
# then reads PSS and RSS (/proc/<pid>/smaps_rollup) of the window's process and of
# the web engine's processes it started (WebKitWebProcess, WebKitNetworkProcess,
# any other child) and prints each and their sum, and the time to the window and
# to the first bound call. Ends with one line of figures a run (the sum's PSS, its
# excess over the bare window, the first bound call) and their median.
#
#   bench/window_pss.sh <path to tolvia> [services.env] [settle seconds, default 15] [runs, default 1]
#
# The settle time is longer than the web engine's memory check (every 10 s, see
# internal/shell/window.cpp), so what a page shown for a while holds is measured.
# The bare window is looked for beside the build's bench folder
# (<build>/bench/window_bare for <build>/main/tolvia); TOLVIA_BARE_WINDOW names
# another. With a services.env (scripts/services up) the bench also makes an
# administrator of a small community on the local services
# (frontend/e2e/signin_fixtures.py), types the credentials into the window through
# the X test extension, waits for the dashboard's figures call and measures again.
# Without one only the sign-in page is measured.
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
  win_total=$(printf '%.1f' "$(echo "$total_pss/1024" | bc -l)")
  printf '%-28s %8s %10.1f %10.1f\n' "total (${#procs[@]} processes)" "" \
    "$(echo "$total_pss/1024" | bc -l)" "$(echo "$total_rss/1024" | bc -l)"
}

# Starts a window with data folders of its own (a first start: nothing remembered
# from an earlier run), waits for its first bound call and, after the settle time,
# measures it. Sets win_pid, win_total (PSS MiB of all its processes) and
# win_called (seconds from start to the first bound call).
open_window() {
  local exe="$1" dir="$2" start window_at="" called_at
  mkdir -p "$dir"/{data,cache,config,state}
  start=$(date +%s.%N)
  XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config" \
    XDG_STATE_HOME="$dir/state" TOLVIA_BRIDGE_TRACE_FILE="$dir/calls" \
    "$exe" >"$dir/stdout" 2>"$dir/stderr" &
  win_pid=$!
  for _ in $(seq 1 3000); do
    kill -0 "$win_pid" 2>/dev/null || { echo "window_pss: $exe exited early" >&2; sed -n 1,20p "$dir/stderr" >&2; exit 1; }
    if [[ -z "$window_at" ]] && xwininfo -root -tree 2>/dev/null | grep -Eq '^ *0x[0-9a-f]+ "Tolvia": '; then
      window_at=$(date +%s.%N)
    fi
    if [[ -s "$dir/calls" ]]; then break; fi
    sleep 0.02
  done
  called_at=$(date +%s.%N)
  [[ -s "$dir/calls" ]] || { echo "window_pss: the page made no bound call" >&2; kill "$win_pid"; exit 1; }
  win_called=$(printf '%.2f' "$(echo "$called_at - $start" | bc -l)")
  sleep "$settle"
  measure "$win_pid"
  printf 'cold start: window %.2f s, first bound call %s s (%s)\n' \
    "$(echo "${window_at:-$called_at} - $start" | bc -l)" "$win_called" "$(head -n1 "$dir/calls")"
}

close_window() {
  kill -TERM "$win_pid"
  wait "$win_pid" || true
}

if [[ "${1:-}" == "--inside" ]]; then
  exe="$2"; bare="$3"; work="$4"; settle="$5"; runs="$6"; email="${7:-}"; password="${8:-}"
  for run in $(seq 1 "$runs"); do
    echo "==== run $run of $runs"
    echo "== bare window (same engine settings, a page of a few lines)"
    open_window "$bare" "$work/run$run/bare"
    bare_total="$win_total"; bare_called="$win_called"
    close_window

    echo "== sign-in page"
    open_window "$exe" "$work/run$run/app"
    login_total="$win_total"; login_called="$win_called"
    dashboard_total="-"
    if [[ -n "$email" ]]; then
      # Into the page: the pointer over the window, then Tab to the e-mail field.
      python3 "$work/typist.py" move 200 200
      python3 "$work/typist.py" keys Tab
      python3 "$work/typist.py" text "$email"
      python3 "$work/typist.py" keys Tab
      python3 "$work/typist.py" text "$password"
      python3 "$work/typist.py" keys Return
      calls="$work/run$run/app/calls"
      for _ in $(seq 1 1500); do
        grep -q '^DashboardController.GetDashboardKPIs$' "$calls" && break
        sleep 0.02
      done
      if grep -q '^DashboardController.GetDashboardKPIs$' "$calls"; then
        sleep "$settle"
        echo "== dashboard after sign-in"
        measure "$win_pid"
        dashboard_total="$win_total"
      else
        echo "window_pss: the dashboard was not reached after signing in" >&2
      fi
    fi
    close_window
    echo "$bare_total $bare_called $login_total $login_called $dashboard_total" >>"$work/figures"
  done

  # One line a run, then the median of each column (PSS in MiB, times in seconds).
  echo "==== figures (PSS MiB of the window and its web engine processes; first bound call s)"
  python3 - "$work/figures" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
def num(v):
    return None if v == "-" else float(v)
def show(label, row):
    bare, bare_call, login, login_call, dash = row
    text = (f"{label:<7} bare {bare:6.1f} (first call {bare_call:5.2f} s) | "
            f"sign-in {login:6.1f} (+{login - bare:5.1f}, first call {login_call:5.2f} s)")
    if dash is not None:
        text += f" | dashboard {dash:6.1f} (+{dash - bare:5.1f})"
    print(text)
table = [[num(v) for v in r] for r in rows]
for i, r in enumerate(table, 1):
    show(f"run {i}", r)
if len(table) > 1:
    show("median", [None if any(v is None for v in c) else statistics.median(c) for c in zip(*table)])
PY
  exit 0
fi

exe="${1:?usage: bench/window_pss.sh <path to tolvia> [services.env] [settle seconds] [runs]}"
env_file="${2:-}"
settle="${3:-15}"
runs="${4:-1}"
bare="${TOLVIA_BARE_WINDOW:-$(cd "$(dirname "$exe")/.." && pwd)/bench/window_bare}"
[[ -x "$bare" ]] || { echo "window_pss: no bare window at $bare (ninja window_bare)" >&2; exit 1; }
for tool in Xvfb xwininfo bc; do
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
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
"$(dirname "$0")/../scripts/with-xvfb" 1280x800x24 -- \
  "$0" --inside "$exe" "$bare" "$work" "$settle" "$runs" "$email" "$password"
