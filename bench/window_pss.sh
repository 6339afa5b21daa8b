#!/usr/bin/env bash
# The window's memory with the sign-in page shown: starts tolvia under Xvfb,
# waits for the page's first bound call, lets it settle, then reads PSS and RSS
# (/proc/<pid>/smaps_rollup) of tolvia and of the web engine's processes it
# started (WebKitWebProcess, WebKitNetworkProcess, any other child) and prints
# each and their sum. Also prints the time to the window and to the first call.
#
#   bench/window_pss.sh <path to tolvia> [services.env] [settle seconds, default 5]
#
# With a services.env (scripts/services up) the page talks to the local services;
# without one the sign-in page is shown all the same.
set -euo pipefail

if [[ "${1:-}" == "--inside" ]]; then
  exe="$2"; work="$3"; settle="$4"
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

  # tolvia and every descendant (the web engine's helper processes).
  procs=("$pid")
  queue=("$pid")
  while ((${#queue[@]})); do
    p="${queue[0]}"; queue=("${queue[@]:1}")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do procs+=("$c"); queue+=("$c"); done
  done
  total_pss=0; total_rss=0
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
  printf 'cold start: window %.2f s, first bound call %.2f s\n' \
    "$(echo "${window_at:-$called_at} - $start" | bc -l)" "$(echo "$called_at - $start" | bc -l)"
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
export TOLVIA_BRIDGE_TRACE_FILE="$work/calls"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside "$exe" "$work" "$settle"
