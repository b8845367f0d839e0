#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes a screenshot of the bench's window, as it opens on the simulator, in each style given
# (default: fusion windows adwaita adwaita-dark), into docs/screenshots/style-NAME.png. Run it
# under an X server (xvfb-run -a scripts/screenshot-styles.sh) after building the default preset.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/default/bin/kaleidon-test
[ -x "$bench" ] || { echo "build the default preset first" >&2; exit 1; }
[ $# -gt 0 ] || set -- fusion windows adwaita adwaita-dark
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for style in "$@"; do
  # The simulator's default folders under a home of no one in particular.
  QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE="$style" XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME=/home/user/.local/share "$bench" --in-process >"$scratch/$style.log" 2>&1 &
  pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Kaleidon Test$' 2>/dev/null) && window=${window%%$'\n'*} && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { cat "$scratch/$style.log" >&2; echo "no window for $style" >&2; exit 1; }
  # Active, as a user sees it: some styles draw an inactive window greyed.
  xdotool windowfocus --sync "$window"
  sleep 0.5
  import -window "$window" "docs/screenshots/style-$style.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
