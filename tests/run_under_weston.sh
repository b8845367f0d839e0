#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one test program under a Wayland compositor of its own, as a user's desktop runs it: weston
# with a seat (a keyboard and a pointer), its X11 backend in a window on the X server the test
# command provides, in a private runtime directory, with Qt on its Wayland platform. Weston gives
# the keyboard to each window it maps, as desktop compositors do. Exits 77, which CTest reports as
# skipped, when weston, its X11 backend or Qt's Wayland platform is not installed.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 test-program [arguments]" >&2; exit 2; }

skip() { echo "SKIPPED: $*"; exit 77; }
command -v weston >/dev/null || skip "weston is not installed (Debian package weston)"
compgen -G "/usr/lib/*/libweston-*/x11-backend.so" >/dev/null || skip "weston has no X11 backend"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so" >/dev/null \
  || skip "Qt has no Wayland platform (Debian package qt6-wayland)"
[ -n "${DISPLAY:-}" ] || { echo "$0 needs an X server for weston's window (DISPLAY)" >&2; exit 1; }

runtime=$(mktemp -d)
chmod 0700 "$runtime"  # Wayland refuses a runtime directory that others can read
socket="kaleidon-test-$$"
weston_pid=""
cleanup() {
  # Killed while it starts, weston ends by the signal: that is no failure of the test.
  if [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null; then wait "$weston_pid" 2>/dev/null || true; fi
  rm -rf "$runtime"
}
trap cleanup EXIT

# An explicit socket: as root, weston would otherwise look for a seat and a session to run on.
# Pixman draws without a GPU; no panel or clock wakes it, and no on-screen keyboard opens.
printf "[core]\nidle-time=0\n[shell]\npanel-position=none\n[input-method]\npath=\n" >"$runtime/weston.ini"
XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman --config="$runtime/weston.ini" \
  --socket="$socket" --width=1280 --height=1000 --log="$runtime/weston.log" &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$runtime/weston.log" >&2; echo "weston did not start" >&2; exit 1; }
  sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston opened no socket in 10 s" >&2; exit 1; }

status=0
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@" || status=$?
[ "$status" -eq 0 ] || { echo "--- weston's log:"; cat "$runtime/weston.log"; } >&2
exit "$status"
