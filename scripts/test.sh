#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds one preset (default, asan or tsan) and runs its tests,
# under a virtual X server when there is no display. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/setup.sh "$preset"

run=(ctest --preset "$preset" --parallel "$(nproc)")
if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-xvfb.sh "${run[@]}"
fi
exec "${run[@]}"
