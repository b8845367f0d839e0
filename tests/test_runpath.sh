#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts each program given from a folder that holds a fake libQt6Core.so.6. A program whose
# library path has an empty entry looks in the folder it is started from, loads the fake and
# cannot start; the bench's programs must start as anywhere else.
#   test_runpath.sh SCRATCH_FOLDER PROGRAM...
set -euo pipefail
folder="$1"
shift
rm -rf "$folder"
mkdir -p "$folder"
echo "not a library" > "$folder/libQt6Core.so.6"
cd "$folder"
failed=0
for program in "$@"; do
  status=0
  output=$("$program" --version 2>&1 </dev/null) || status=$?
  if [ "$status" -eq 127 ] || grep -q "error while loading shared libraries" <<<"$output"; then
    echo "$program loaded a library from the folder it was started from: $output"
    failed=1
  fi
done
exit "$failed"
