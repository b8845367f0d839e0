#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one test program under a Wayland compositor of its own: weston's headless backend, in a
# private runtime directory, with Qt on its Wayland platform. Exits 77, which CTest reports as
# skipped, when weston, its headless backend or Qt's Wayland platform is not installed.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 test-program [arguments]" >&2; exit 2; }

skip() { echo "SKIPPED: $*"; exit 77; }
command -v weston >/dev/null || skip "weston is not installed (Debian package weston)"
compgen -G "/usr/lib/*/libweston-*/headless-backend.so" >/dev/null || skip "weston has no headless backend"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so" >/dev/null \
  || skip "Qt has no Wayland platform (Debian package qt6-wayland)"

runtime=$(mktemp -d)
chmod 0700 "$runtime"  # Wayland refuses a runtime directory that others can read
socket="kaleidon-test-$$"
weston_pid=""
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

# An explicit socket: as root, weston would otherwise look for a seat and a session to run on.
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" --width=1280 --height=1024 \
  --idle-time=0 --log="$runtime/weston.log" &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$runtime/weston.log" >&2; echo "weston did not start" >&2; exit 1; }
  sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston opened no socket in 10 s" >&2; exit 1; }

# The headless compositor has no seat, and Qt's Wayland text input dereferences the seat it lacks
# on a key in a line edit: the test runs without an input method (QT_IM_MODULE names none).
status=0
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_IM_MODULE=none \
  "$@" || status=$?
exit "$status"
