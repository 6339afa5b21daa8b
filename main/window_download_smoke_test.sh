#!/usr/bin/env bash
# The window saves what its page downloads: under Xvfb, a page downloads
# "reporte_importacion.csv" while the download folder (XDG, Spanish name)
# already holds a file of that name. The old file must stay as it was, the
# new one arrive as "reporte_importacion (1).csv", and the page hear where.
#   window_download_smoke_test.sh <path to tolvia-window-download-probe>
set -euo pipefail
probe="$1"
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (package xvfb)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME" "$HOME/Descargas"
echo 'XDG_DOWNLOAD_DIR="$HOME/Descargas"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
printf 'viejo' >"$HOME/Descargas/reporte_importacion.csv"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:suppressions=$(cd "$(dirname "$0")" && pwd)/window_smoke.ubsan.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
rc=0
# A display of its own, whatever else runs at the same time.
timeout 240 "$(dirname "$0")/../scripts/with-xvfb" 1024x768x24 -- "$probe" >"$work/out" 2>"$work/err" || rc=$?
fail() { echo "FAIL: $*" >&2; sed -n '1,40p' "$work/err" >&2; ls -la "$HOME/Descargas" >&2; exit 1; }
[[ $rc -eq 0 ]] || fail "the probe exited with $rc"
notice="$(cat "$work/out")"
echo "notice: $notice"
saved="$HOME/Descargas/reporte_importacion (1).csv"
[[ "$notice" == saved* ]] || fail "no saved notice"
[[ "$notice" == *"$saved"* ]] || fail "the notice does not name $saved"
[[ "$(cat "$HOME/Descargas/reporte_importacion.csv")" == "viejo" ]] || fail "the existing file was overwritten"
[[ -s "$saved" ]] || fail "nothing saved at $saved"
grep -q '"A1"' "$saved" || fail "the saved file does not hold the page's bytes"
echo "window download smoke: ok"
