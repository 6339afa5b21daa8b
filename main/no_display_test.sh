#!/usr/bin/env bash
# Started where no display can be opened, the window and scripts/run stop at once
# with a message on the terminal naming the cause and the ways out, and a non-zero
# status; tolvia also writes the failed step to its log file.
#   no_display_test.sh <path to tolvia> <source root>
set -uo pipefail
exe="$1"; root="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Exit status and stderr of a command run with no display settings of the caller's.
# timeout only guards against a hang; nothing here depends on how long a step takes.
run_case() {
  local name="$1"; shift
  local rc=0
  mkdir -p "$work/$name/state" "$work/$name/home"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/$name/home" XDG_STATE_HOME="$work/$name/state" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@" \
    >"$work/$name/stdout" 2>"$work/$name/stderr" </dev/null || rc=$?
  echo "$rc" >"$work/$name/rc"
}
expect_refusal() {
  local name="$1" cause="$2"
  local rc; rc="$(cat "$work/$name/rc")"
  [[ "$rc" != 0 ]] || fail "$name: exited 0"
  [[ "$rc" != 124 ]] || fail "$name: still running after the guard's time"
  for text in "cannot open the display" "$cause" "scripts/with-xvfb -- scripts/run" "tolvia-serve"; do
    grep -qF -- "$text" "$work/$name/stderr" || fail "$name: stderr lacks \"$text\""
  done
  if [[ "$rc" != 0 ]]; then echo "$name: status $rc, stderr:"; sed 's/^/  /' "$work/$name/stderr"; fi
}

# No display named at all.
run_case unset timeout 120 "$exe"
expect_refusal unset "neither DISPLAY nor WAYLAND_DISPLAY is set"
grep -qF "cannot open the display" "$work/unset/state/tolvia/tolvia.log" 2>/dev/null ||
  fail "unset: the log file lacks the failed step"

# A display that is named but does not exist.
run_case named timeout 120 env DISPLAY=:2147400 "$exe"
expect_refusal named "DISPLAY=:2147400"

# scripts/run answers before it sets up or builds anything.
run_case script timeout 120 env TOLVIA_BUILD_DIR="$work/script/build" TOLVIA_LOCAL_DIR="$work/script/local" \
  bash "$root/scripts/run"
expect_refusal script "neither DISPLAY nor WAYLAND_DISPLAY is set"
[[ ! -e "$work/script/build" ]] || fail "script: built before telling there is no display"
[[ ! -e "$work/script/local" ]] || fail "script: started services before telling there is no display"

if ((failures)); then exit 1; fi
echo "PASS"
