#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds a connection to the test command's X server from the first test that shows a window to
# the last (start), then lets it go (stop). An X server resets when its last client leaves, and
# refuses whoever connects while it does: the tests take turns on the display, each connecting as
# the last one leaves, so without a client held throughout one now and then could not open it.
# Usage: hold_display.sh start|stop STATE_FOLDER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 start|stop STATE_FOLDER" >&2; exit 2; }
state="$2"
command -v xprop >/dev/null || { echo "SKIPPED: xprop is not installed (Debian package x11-utils)"; exit 77; }

stop() {
  [ -f "$state/pid" ] || return 0
  kill "$(cat "$state/pid")" 2>/dev/null || true
  rm -f "$state/pid"
}

case "$1" in
  stop) stop ;;
  start)
    [ -n "${DISPLAY:-}" ] || { echo "$0 needs an X server (DISPLAY)" >&2; exit 1; }
    stop  # one left by a run that was interrupted
    mkdir -p "$state"
    # xprop -spy stays connected, printing the root window's property as it changes (never): its
    # first line, the property's value, says it is connected. It ends with the server. A server
    # already resetting refuses it: it asks again once the reset is over.
    for (( tries = 50; tries > 0; --tries )); do
      setsid xprop -root -spy _KALEIDON_DISPLAY_HELD >"$state/said" 2>&1 </dev/null &
      echo $! >"$state/pid"
      for _ in $(seq 100); do
        [ -s "$state/said" ] && break
        sleep 0.1
      done
      if kill -0 "$(cat "$state/pid")" 2>/dev/null && grep -q "_KALEIDON_DISPLAY_HELD" "$state/said"; then
        echo "Holding a connection to $DISPLAY (xprop, process $(cat "$state/pid"))."
        exit 0
      fi
      stop
      sleep 0.1
    done
    echo "could not hold a connection to $DISPLAY:" >&2
    cat "$state/said" >&2
    exit 1
    ;;
  *) echo "usage: $0 start|stop STATE_FOLDER" >&2; exit 2 ;;
esac
