#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds, and opens the bench on the built-in simulated controller.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
exec build/default/bin/kaleidon-test
