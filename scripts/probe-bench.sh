#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts a bench program, waits until it (or its controller host) has mapped every LIBRARY given
# (and, with --until, until its standard error shows the line LINE), checks that it is still
# running, stops it, and checks that none of its children outlives it.
# Prints the paths of the controller libraries it mapped, one a line, so the caller can check
# where they came from. The bench's standard error goes to LOG.
# Usage: probe-bench.sh --log LOG [--until LINE] BENCH LIBRARY...
set -euo pipefail

log="" line="" seconds="${PROBE_SECONDS:-30}"
while [ $# -gt 0 ]; do
  case "$1" in
    --log) log="$2"; shift 2 ;;
    --until) line="$2"; shift 2 ;;
    *) break ;;
  esac
done
if [ -z "$log" ] || [ $# -lt 2 ]; then
  echo "usage: $0 --log LOG [--until LINE] BENCH LIBRARY..." >&2
  exit 2
fi
bench="$1"; shift

"$bench" 2>"$log" >/dev/null </dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

fail() {
  echo "probe-bench: $*" >&2
  echo "--- the bench's standard error:" >&2
  cat "$log" >&2
  exit 1
}
running() { [ -r "/proc/$pid/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$pid/status"; }
# The bench and what it started: a controller runs in the bench's controller host unless
# --in-process, the host below its keeper.
children_of() { cat /proc/"$1"/task/*/children 2>/dev/null | tr ' ' '\n' | grep -v '^$' || true; }
descendants() {
  local child
  for child in $(children_of "$1"); do
    echo "$child"
    descendants "$child"
  done
}
family() { echo "$pid"; descendants "$pid"; }
mapped() {
  local member
  for member in $(family); do
    grep -oE '/[^ ]*(kaleidon|controller)[^ ]*\.so[.0-9]*$' "/proc/$member/maps" 2>/dev/null || true
  done | sort -u
}
ready() {
  local maps library
  maps="$(mapped)"
  for library in "$@"; do
    grep -qxF "$library" <<<"$maps" || return 1
  done
  [ -z "$line" ] || grep -qxF "$line" "$log"
}

deadline=$((SECONDS + seconds))
until ready "$@"; do
  running || fail "$bench ended before it was ready"
  [ "$SECONDS" -lt "$deadline" ] || fail "$bench was not ready within ${seconds}s; it had mapped: $(mapped | tr '\n' ' ')"
  sleep 0.1
done
running || fail "$bench ended before it was ready"
mapped
children="$(family | tail -n +2)"
kill "$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT
# No controller host outlives the bench, however the bench ends.
for child in $children; do
  for _ in $(seq 50); do [ -e "/proc/$child" ] || break; sleep 0.1; done
  [ ! -e "/proc/$child" ] || fail "process $child of the bench outlived it"
done
