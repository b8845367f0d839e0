#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every file git tracks carries "SPDX-License-Identifier: MIT" in its first line, or in its second
# after a shebang or an XML declaration, except files whose format has no comments or that are
# not code (documents, pictures, JSON, the licence itself, generated baselines). A new kind of
# file needs the line until it is named here.
# Usage: test_spdx_lines.sh SOURCE_DIR   (exits 77, skipped, outside a git checkout)
set -euo pipefail
cd "$1"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }

exempt() {
  case "$1" in
    LICENSE | *.md | *.png | *.svg | *.json | *.jsonl | *.abi) return 0 ;;
    # Formats of Debian's tools that take no comment lines.
    debian/changelog | debian/copyright | debian/source/format) return 0 ;;
  esac
  return 1
}

missing=0
while IFS= read -r -d '' file; do
  exempt "$file" && continue
  [ -f "$file" ] || continue  # deleted in the work tree, not yet committed
  first="$(head -n 1 "$file")"
  line="$first"
  case "$first" in '#!'* | '<?xml'*) line="$(sed -n 2p "$file")" ;; esac
  if [[ "$line" != *"SPDX-License-Identifier: MIT"* ]]; then
    echo "FAIL: $file has no SPDX-License-Identifier: MIT line at its top" >&2
    missing=$((missing + 1))
  fi
done < <(git ls-files -z)
[ "$missing" -eq 0 ] || exit 1
echo "Every tracked source, script and build file carries its SPDX line."
