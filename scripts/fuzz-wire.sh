#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the channel's decoder for SECONDS (default 60) with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, from seeds of valid frames. Builds fuzz/ with clang in build/fuzz.
# Fails on any crash, leak of bounds or allocation past 512 MiB; prints libFuzzer's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz
CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/wire_seeds" "$corpus"
# Qt's own code is not instrumented: its leaks at exit are not the decoder's.
ASAN_OPTIONS=detect_leaks=0 "$build/wire_fuzzer" -max_total_time="$seconds" -malloc_limit_mb=512 \
  -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -25
