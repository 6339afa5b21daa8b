#!/usr/bin/env bash
# The real window under Xvfb: a window titled "Tolvia" appears, the page makes
# its first bound call (seen through TOLVIA_BRIDGE_TRACE_FILE), a screenshot of
# the screen is saved, then the window is closed (SIGTERM closes it the way the
# close button does: the stop hook runs and the program exits with status 0).
#   window_smoke_test.sh <path to tolvia> <screenshot.png>
set -euo pipefail

if [[ "${1:-}" == "--inside" ]]; then
  exe="$2"; shot="$3"; work="$4"
  "$exe" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  fail() {
    echo "FAIL: $*" >&2
    import -window root "$shot" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    sed -n '1,40p' "$work/stderr" >&2
    exit 1
  }
  found=""
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || fail "tolvia exited early"
    if xwininfo -root -tree 2>/dev/null | grep -Eq '^ *0x[0-9a-f]+ "Tolvia": '; then found=1; break; fi
    sleep 0.1
  done
  [[ -n "$found" ]] || fail "no window titled Tolvia"
  echo "window: $(xwininfo -root -tree | grep -E '^ *0x[0-9a-f]+ "Tolvia": ' | head -n1 | sed 's/^ *//')"
  called=""
  for _ in $(seq 1 1200); do
    kill -0 "$pid" 2>/dev/null || fail "tolvia exited before the page called"
    if [[ -s "$work/calls" ]]; then called=1; break; fi
    sleep 0.1
  done
  [[ -n "$called" ]] || fail "the page made no bound call"
  echo "first bound call: $(head -n1 "$work/calls")"
  # Let the page paint what that call brought before the picture is taken.
  sleep 2
  import -window root "$shot"
  echo "screenshot: $shot"
  kill -TERM "$pid"
  rc=0
  wait "$pid" || rc=$?
  [[ $rc -eq 0 ]] || fail "tolvia exited with $rc after being closed"
  exit 0
fi

exe="$1"; shot="$2"
for tool in Xvfb xwininfo import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (packages xvfb, x11-utils, imagemagick)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TOLVIA_BRIDGE_TRACE_FILE="$work/calls"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
# In a sanitised build: see window_smoke.ubsan.supp; leaks of the toolkit's and
# the web engine's own allocations at exit are not this program's to report.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:suppressions=$(cd "$(dirname "$0")" && pwd)/window_smoke.ubsan.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
rm -f "$shot"
# A display of its own, whatever else runs at the same time.
"$(dirname "$0")/../scripts/with-xvfb" 1280x800x24 -- "$0" --inside "$exe" "$shot" "$work"
[[ -s "$shot" ]] || { echo "FAIL: no screenshot" >&2; exit 1; }
echo "window smoke: ok"
