#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs COMMAND under a virtual X server of its own (xvfb-run, on the first free display), with the
# screen every test and script expects. The server does not reset when its last client leaves
# (-noreset): while it resets it refuses whoever connects, and a suite's tests, which take turns
# on the display, connect one right after another, as a script's bench does after its polling.
# Usage: with-xvfb.sh COMMAND...
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
