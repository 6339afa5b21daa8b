#!/usr/bin/env bash
# The window's memory against the bare window's: in each run, under Xvfb, first the
# bare window (bench/window_bare: the shell's window with the same window and web
# engine settings and nothing of the program, a page of a few lines that makes one
# bound call), then tolvia with the sign-in page and, after signing in, with the
# dashboard. Each window starts with
# data folders of its own, waits for its page's first bound call, lets it settle,
# then reads PSS and RSS (/proc/<pid>/smaps_rollup) of the window's process and of
# the web engine's processes it started (WebKitWebProcess, WebKitNetworkProcess,
# any other child) and prints each and their sum, and the time to the window and
# to the first bound call. Under each process it prints that process's PSS by mapping
# kind (the executable, shared libraries, other mapped files, heap, anonymous memory,
# shared memory, stacks) and its ten largest mapped files. Ends with one line of
# figures a run (the sum's PSS, its excess over the bare window, the first bound call)
# and their median, and the same sums in RSS (a page's PSS falls when any other program
# on the machine maps the same library pages and RSS does not, so on a busy machine the
# RSS excess is the steadier of the two), then the same PSS by process and mapping kind side by side (the
# bare window, the sign-in page and the dashboard, with each one's difference from
# the bare window) and the mapped files whose PSS differs, the median of the runs.
#
#   bench/window_pss.sh <path to tolvia> [services.env] [settle seconds, default 15] [runs, default 1]
#
# The settle time is longer than the web engine's memory check (every 10 s, see
# internal/shell/window.cpp), so what a page shown for a while holds is measured.
# The bare window is looked for beside the build's bench folder
# (<build>/bench/window_bare for <build>/main/tolvia); TOLVIA_BARE_WINDOW names
# another. TOLVIA_PSS_BASELINE names an earlier build of tolvia to measure in the
# same runs, after the bare window and before tolvia (a change's before and after,
# side by side). With a services.env (scripts/services up) the bench also makes an
# administrator of a small community on the local services
# (frontend/e2e/signin_fixtures.py), types the credentials into the window through
# the X test extension, waits for the dashboard's figures call and measures again.
# Without one only the sign-in page is measured.
set -euo pipefail

# PSS of every mapping of a process, summed by kind: the executable, the shared
# libraries, other mapped files (fonts, locale data), the allocator's heap and the
# anonymous memory (the script heap, the engine's caches), shared memory (the frames
# the web process hands to the window), stacks and the rest. One line a kind:
# "<kind> <PSS KiB>"; with a second argument, also every mapped file, largest first
# ("file <PSS KiB> <path>").
mapping_kinds() {
  awk -v exe="$(readlink -f /proc/"$1"/exe 2>/dev/null)" -v files="${2:-}" '
    /^[0-9a-f]+-[0-9a-f]+ / {
      path = ""
      for (i = 6; i <= NF; i++) path = path (i > 6 ? " " : "") $i
      if (path == "") kind = "anonymous"
      else if (path == "[heap]") kind = "heap"
      else if (path ~ /^\[stack/) kind = "stacks"
      else if (path ~ /^\[anon:/) kind = "anonymous"
      else if (path ~ /^\[/) kind = "other"
      else if (path ~ /^\/memfd:/ || path ~ /^\/dev\/shm\// || path ~ /^\/SYSV/) kind = "shared-memory"
      else if (path == exe || path == exe " (deleted)") kind = "executable"
      else if (path ~ /\.so(\.[0-9.]+)?( \(deleted\))?$/) kind = "libraries"
      else kind = "other-files"
      next
    }
    /^Pss:/ { pss[kind] += $2; if (path ~ /^\//) byfile[path] += $2 }
    END {
      for (k in pss) printf "%s %d\n", k, pss[k]
      if (files != "") {
        n = 0
        for (f in byfile) order[++n] = f
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
          if (byfile[order[j]] > byfile[order[i]]) { t = order[i]; order[i] = order[j]; order[j] = t }
        for (i = 1; i <= n; i++) printf "file %d %s\n", byfile[order[i]], order[i]
      }
    }' /proc/"$1"/smaps 2>/dev/null
}

# PSS and RSS of a process and every descendant (the web engine's helper processes).
# With a second argument, writes "<process> <kind> <PSS KiB>" lines of every
# process's mappings to that file.
measure() {
  local procs=("$1") queue=("$1") kinds_out="${2:-}" p c name label kind kib path shown pss rss total_pss=0 total_rss=0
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
    if [[ -n "$kinds_out" ]]; then
      # The window's own process is named after its program: "window" on both sides.
      label="$name"; [[ "$p" == "$1" ]] && label=window
      shown=0
      while read -r kind kib path; do
        if [[ "$kind" == file ]]; then
          # The ten largest files on screen; every one in the file.
          shown=$((shown + 1))
          if ((shown <= 10)); then printf '    %-24s %10.1f  %s\n' "" "$(echo "$kib/1024" | bc -l)" "$path"; fi
          echo "$label file:$path $kib" >>"$kinds_out"
        else
          printf '    %-24s %10.1f\n' "$kind" "$(echo "$kib/1024" | bc -l)"
          echo "$label $kind $kib" >>"$kinds_out"
        fi
      done < <(mapping_kinds "$p" files)
    fi
  done
  win_total=$(printf '%.1f' "$(echo "$total_pss/1024" | bc -l)")
  win_rss=$(printf '%.1f' "$(echo "$total_rss/1024" | bc -l)")
  printf '%-28s %8s %10.1f %10.1f\n' "total (${#procs[@]} processes)" "" \
    "$(echo "$total_pss/1024" | bc -l)" "$(echo "$total_rss/1024" | bc -l)"
}

# Starts a window with data folders of its own (a first start: nothing remembered
# from an earlier run), waits for its first bound call and, after the settle time,
# measures it. Sets win_pid, win_total and win_rss (PSS and RSS MiB of all its processes) and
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
  measure "$win_pid" "$dir/kinds"
  printf 'cold start: window %.2f s, first bound call %s s (%s)\n' \
    "$(echo "${window_at:-$called_at} - $start" | bc -l)" "$win_called" "$(head -n1 "$dir/calls")"
}

close_window() {
  kill -TERM "$win_pid"
  wait "$win_pid" || true
}

# Opens one program on the sign-in page and, with credentials, signs in and
# measures the dashboard; appends "<label> <bare> <bare call> <sign-in> <sign-in call>
# <dashboard>" to the figures. Its mapping kinds go to <dir>/kinds and
# <dir>/kinds-dashboard.
measure_program() {
  local label="$1" program="$2" dir="$3" login_total login_called login_rss dashboard_total dashboard_rss calls
  echo "== $label: sign-in page"
  open_window "$program" "$dir"
  login_total="$win_total"; login_called="$win_called"; login_rss="$win_rss"
  dashboard_total="-"; dashboard_rss="-"
  if [[ -n "$email" ]]; then
    # Into the page: the pointer over the window, then Tab to the e-mail field.
    python3 "$work/typist.py" move 200 200
    python3 "$work/typist.py" keys Tab
    python3 "$work/typist.py" text "$email"
    python3 "$work/typist.py" keys Tab
    python3 "$work/typist.py" text "$password"
    python3 "$work/typist.py" keys Return
    calls="$dir/calls"
    for _ in $(seq 1 1500); do
      grep -q '^DashboardController.GetDashboardKPIs$' "$calls" && break
      sleep 0.02
    done
    if grep -q '^DashboardController.GetDashboardKPIs$' "$calls"; then
      sleep "$settle"
      echo "== $label: dashboard after sign-in"
      measure "$win_pid" "$dir/kinds-dashboard"
      dashboard_total="$win_total"; dashboard_rss="$win_rss"
    else
      echo "window_pss: the dashboard was not reached after signing in" >&2
    fi
  fi
  close_window
  echo "$label $bare_total $bare_called $login_total $login_called $dashboard_total $bare_rss $login_rss $dashboard_rss" >>"$work/figures"
}

if [[ "${1:-}" == "--inside" ]]; then
  exe="$2"; bare="$3"; work="$4"; settle="$5"; runs="$6"; email="${7:-}"; password="${8:-}"; baseline="${9:-}"
  for run in $(seq 1 "$runs"); do
    echo "==== run $run of $runs"
    echo "== bare window (same engine settings, nothing of the program, a page of a few lines)"
    open_window "$bare" "$work/run$run/bare"
    bare_total="$win_total"; bare_called="$win_called"; bare_rss="$win_rss"
    close_window
    # The baseline first when there is one, then the program, in every run.
    [[ -z "$baseline" ]] || measure_program baseline "$baseline" "$work/run$run/baseline"
    measure_program tolvia "$exe" "$work/run$run/app"
  done

  # One line a run and program, then the median of each column (PSS and RSS in MiB, times in seconds).
  echo "==== figures (PSS and RSS MiB of the window and its web engine processes; first bound call s)"
  python3 - "$work/figures" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
def num(v):
    return None if v == "-" else float(v)
def show(label, row):
    bare, bare_call, login, login_call, dash, bare_rss, login_rss, dash_rss = row
    text = (f"{label:<18} bare {bare:6.1f} (first call {bare_call:5.2f} s) | "
            f"sign-in {login:6.1f} (+{login - bare:5.1f}, first call {login_call:5.2f} s)")
    if dash is not None:
        text += f" | dashboard {dash:6.1f} (+{dash - bare:5.1f})"
    text += f"\n{'':<18} RSS  {bare_rss:6.1f}                   | sign-in {login_rss:6.1f} (+{login_rss - bare_rss:5.1f})"
    if dash_rss is not None:
        text += f"{'':<20} | dashboard {dash_rss:6.1f} (+{dash_rss - bare_rss:5.1f})"
    print(text)
programs = list(dict.fromkeys(r[0] for r in rows))
for program in programs:
    table = [[num(v) for v in r[1:]] for r in rows if r[0] == program]
    for i, r in enumerate(table, 1):
        show(f"{program} run {i}", r)
    if len(table) > 1:
        show(f"{program} median", [None if any(v is None for v in c) else statistics.median(c) for c in zip(*table)])
PY

  # Where the difference sits: PSS by process and by mapping kind, side by side, the
  # median of the runs; then the mapped files whose PSS differs by a quarter MiB or more.
  echo "==== by process and mapping kind (PSS MiB, median of the runs)"
  python3 - "$work" "$runs" <<'PY'
import os, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
def load(path):
    out = {}
    if not os.path.exists(path):
        return None
    for line in open(path):
        head, kib = line.rstrip("\n").rsplit(" ", 1)
        proc, kind = head.split(" ", 1)
        out[(proc, kind)] = out.get((proc, kind), 0) + int(kib) / 1024
    return out
sides = {"bare": [], "base sign-in": [], "base dashboard": [], "sign-in": [], "dashboard": []}
for r in range(1, runs + 1):
    for side, rel in (("bare", "bare/kinds"), ("base sign-in", "baseline/kinds"),
                      ("base dashboard", "baseline/kinds-dashboard"), ("sign-in", "app/kinds"),
                      ("dashboard", "app/kinds-dashboard")):
        got = load(f"{work}/run{r}/{rel}")
        if got is not None:
            sides[side].append(got)
shown = [s for s in sides if sides[s]]
keys = sorted({k for s in shown for m in sides[s] for k in m})
def med(side, key):
    return statistics.median(m.get(key, 0.0) for m in sides[side])
def row(proc, kind, values):
    text = f"{proc:<16} {kind:<16}"
    for s, v in zip(shown, values):
        text += f" {v:9.1f}" if s == "bare" else f" {v:9.1f} ({v - values[0]:+6.1f})"
    return text
print(f"{'process':<16} {'kind':<16}" + "".join(f" {s:>18}" if s != "bare" else f" {s:>9}" for s in shown))
totals = [0.0] * len(shown)
for proc in sorted({k[0] for k in keys}):
    for key in [k for k in keys if k[0] == proc and not k[1].startswith("file:")]:
        values = [med(s, key) for s in shown]
        totals = [t + v for t, v in zip(totals, values)]
        if max(values) >= 0.05:
            print(row(proc, key[1], values))
print(row("all", "all", totals))
print("mapped files that differ by 0.25 MiB or more:")
for key in keys:
    if not key[1].startswith("file:"):
        continue
    values = [med(s, key) for s in shown]
    if max(abs(v - values[0]) for v in values) >= 0.25:
        print(row(key[0], "", values) + "  " + key[1][5:])
PY
  exit 0
fi

exe="${1:?usage: bench/window_pss.sh <path to tolvia> [services.env] [settle seconds] [runs]}"
env_file="${2:-}"
settle="${3:-15}"
runs="${4:-1}"
bare="${TOLVIA_BARE_WINDOW:-$(cd "$(dirname "$exe")/.." && pwd)/bench/window_bare}"
baseline="${TOLVIA_PSS_BASELINE:-}"
[[ -z "$baseline" || -x "$baseline" ]] || { echo "window_pss: no baseline program at $baseline" >&2; exit 1; }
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
  "$0" --inside "$exe" "$bare" "$work" "$settle" "$runs" "$email" "$password" "$baseline"
