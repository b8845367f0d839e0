#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one test program with a window manager (openbox) on the X server the test command
# provides, as a user's X11 desktop frames its windows. Exits 77, which CTest reports as skipped,
# when openbox is not installed.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 test-program [arguments]" >&2; exit 2; }
command -v openbox >/dev/null || { echo "SKIPPED: openbox is not installed (Debian package openbox)"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "$0 needs an X server (DISPLAY)" >&2; exit 1; }

config=$(mktemp -d)
openbox_pid=""
cleanup() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT

# Its own configuration folder: no user's menu or autostart.
XDG_CONFIG_HOME="$config" openbox --sm-disable >"$config/openbox.log" 2>&1 &
openbox_pid=$!
# A window manager announces itself on the root window once it manages the screen.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  kill -0 "$openbox_pid" 2>/dev/null || { cat "$config/openbox.log" >&2; echo "openbox did not start" >&2; exit 1; }
  sleep 0.1
done
status=0
"$@" || status=$?
[ "$status" -eq 0 ] || { echo "--- openbox's log:"; cat "$config/openbox.log"; } >&2
exit "$status"
