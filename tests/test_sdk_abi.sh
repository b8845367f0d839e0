#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The controller SDK's ABI against the baseline checked in for its major version: abidw describes
# the built libkaleidon-controller and the ABI probe (which covers the types that live in the SDK
# headers alone), and abidiff compares each with its baseline. Any difference fails: a change a
# built plugin would not survive needs a new major version, which starts a baseline of its own; a
# minor version that only adds writes the baseline anew (--update) and commits it with the change.
# Usage: test_sdk_abi.sh [--update] LIBRARY PROBE HEADERS_DIR BASELINE_DIR WORK_DIR
set -euo pipefail
update=false
if [ "${1:-}" = --update ]; then update=true; shift; fi
library="$1" probe="$2" headers="$3" baselines="$4" work="$5"

fail() { echo "FAIL: $*" >&2; exit 1; }
major="$(sed -n 's/^#define KALEIDON_CONTROLLER_SDK_VERSION_MAJOR \([0-9]*\)$/\1/p' "$headers/ControllerFactory.h")"
[ -n "$major" ] || fail "$headers/ControllerFactory.h defines no KALEIDON_CONTROLLER_SDK_VERSION_MAJOR"

rm -rf "$work" && mkdir -p "$work"
# Locations and the build's paths are left out (a translation unit keeps its file's name), so that
# the description depends on the ABI alone.
describe() {
  abidw --headers-dir "$headers" --drop-private-types --no-show-locs --no-comp-dir-path --no-corpus-path "$1" |
    sed -E "s|(<abi-instr [^>]*path=')[^']*/|\1|" >"$2"
}

status=0
for binary in "$library" "$probe"; do
  name="$(basename "$binary" | sed 's/\.so.*$//')-$major.abi"
  describe "$binary" "$work/$name"
  baseline="$baselines/$name"
  if $update; then
    if [ -f "$baseline" ]; then
      echo "== $name: what changed against the baseline (a minor version only adds)"
      abidiff "$baseline" "$work/$name" || true
    fi
    cp "$work/$name" "$baseline"
    echo "Wrote $baseline"
    continue
  fi
  [ -f "$baseline" ] || fail "SDK major version $major has no baseline $baseline; write it with the target kaleidon_sdk_abi_baseline"
  if abidiff "$baseline" "$work/$name" >"$work/$name.diff"; then
    echo "$name: the ABI is the baseline's"
  else
    code=$?
    cat "$work/$name.diff" >&2
    echo "FAIL: $name differs from its baseline (abidiff exit $code). A change that a plugin built against SDK $major.x would not survive needs a new major version in ControllerFactory.h; a minor version that only adds writes the baseline anew with the target kaleidon_sdk_abi_baseline." >&2
    status=1
  fi
done
exit "$status"
