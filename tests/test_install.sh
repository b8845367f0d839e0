#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed bench, away from the build tree: installs into a fresh prefix, checks that the
# installed CMake package and pkg-config file name nothing of the build tree, then checks the
# installed bench as a controller author uses it (scripts/check-installed.sh).
# Usage: test_install.sh BUILD_DIR WORK_DIR LIBDIR CONTROLLER_DIR QT_PLUGINS DOC_DIR  (the last four relative to the prefix)
set -euo pipefail
build="$(realpath "$1")" work="$2" libdir="$3" controller_dir="$4" qt_plugins="$5" doc_dir="$6"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
if grep -rlF "$build" "$prefix/$libdir/cmake" "$prefix/$libdir/pkgconfig"; then
  fail "the installed CMake package or pkg-config file names the build tree"
fi
exec "$(dirname "$0")/../scripts/check-installed.sh" "$prefix" "$libdir" "$controller_dir" "$qt_plugins" "$doc_dir" "$work"
