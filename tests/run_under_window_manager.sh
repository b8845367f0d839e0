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
  # Killed while it starts, openbox ends by the signal: that is no failure of the test.
  if [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null; then wait "$openbox_pid" 2>/dev/null || true; fi
  rm -rf "$config"
}
trap cleanup EXIT

# A window manager names a window of its own on the root window, which names itself in turn
# (EWMH). On a server that does not reset between tests, the root window keeps the name a window
# manager gave before it ended, of a window that is gone: only the window's own name tells that
# one is managing the screen now.
managing() {
  local named id
  named=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
  [[ $named =~ window\ id\ \#\ (0x[0-9a-fA-F]+) ]] || return 1
  id=${BASH_REMATCH[1]}
  [[ $(xprop -id "$id" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"# $id" ]]
}

# Its own configuration folder: no user's menu or autostart.
XDG_CONFIG_HOME="$config" openbox --sm-disable >"$config/openbox.log" 2>&1 &
openbox_pid=$!
# Openbox takes a tenth of a second to manage the screen when idle, a few on a loaded two-core
# machine; 60 s is far beyond that, and a test run without the window manager would prove nothing.
for (( tries = 600; tries > 0; --tries )); do
  managing && break
  kill -0 "$openbox_pid" 2>/dev/null || { cat "$config/openbox.log" >&2; echo "openbox did not start" >&2; exit 1; }
  sleep 0.1
done
((tries)) || { cat "$config/openbox.log" >&2; echo "openbox did not manage the screen within 60 s" >&2; exit 1; }
status=0
"$@" || status=$?
[ "$status" -eq 0 ] || { echo "--- openbox's log:"; cat "$config/openbox.log"; } >&2
exit "$status"
