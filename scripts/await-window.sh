#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts COMMAND on the current X display, waits until it shows a window named TITLE, then ends
# it. Fails when COMMAND ends first, or when no such window shows within AWAIT_SECONDS (default
# 600: the command may have to build first).
# Usage: await-window.sh TITLE COMMAND...
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 TITLE COMMAND..." >&2
  exit 2
fi
title="$1"; shift
seconds="${AWAIT_SECONDS:-600}"

# In a session of its own, so that ending it ends what it started too (a build, the bench).
setsid "$@" </dev/null &
pid=$!
trap 'kill -- -"$pid" 2>/dev/null || true' EXIT

fail() { echo "await-window: $*" >&2; exit 1; }
deadline=$((SECONDS + seconds))
until window="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    status=0; wait "$pid" || status=$?
    fail "'$*' ended with status $status before it showed \"$title\""
  fi
  [ "$SECONDS" -lt "$deadline" ] || fail "'$*' showed no window \"$title\" within ${seconds}s"
  sleep 0.5
done
echo "'$*' showed \"$title\" (window $window); closing it."
kill -- -"$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT
