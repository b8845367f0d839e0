#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the first Debian mirror that apt's sources name for SUITE (binary packages, enabled),
# read from APT_DIR (default /etc/apt): sources.list and sources.list.d/*.list in the one-line
# format, sources.list.d/*.sources in the deb822 format. Prints nothing when none does.
# Usage: apt-mirror.sh SUITE [APT_DIR]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 SUITE [APT_DIR]" >&2
  exit 2
fi
suite="$1" apt="${2:-/etc/apt}"

lists=() sources=()
for file in "$apt/sources.list" "$apt/sources.list.d/"*.list; do [ -f "$file" ] && lists+=("$file"); done
for file in "$apt/sources.list.d/"*.sources; do [ -f "$file" ] && sources+=("$file"); done

{
  # deb [option=value ...] URI SUITE COMPONENT...
  if ((${#lists[@]})); then
    sed -E 's/\[[^]]*\]//' "${lists[@]}" | awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2 }'
  fi
  # Paragraphs of "Field: value" lines, one a source; a field may list several values. Comments
  # and continued lines (such as a key's) begin with "#" or a space, so they name no field here.
  if ((${#sources[@]})); then
    awk -v suite="$suite" '
      BEGIN { RS = "" }
      {
        types = ""; uris = ""; suites = ""; enabled = "yes"
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          key = tolower(lines[i]); sub(/:.*/, "", key)
          value = lines[i]; sub(/^[^:]*:[ \t]*/, "", value); gsub(/[ \t]+/, " ", value)
          if (key == "types") types = " " value " "
          else if (key == "uris") uris = value
          else if (key == "suites") suites = " " value " "
          else if (key == "enabled") enabled = tolower(value)
        }
        if (enabled != "no" && index(types, " deb ") && index(suites, " " suite " ")) {
          split(uris, uri, " "); print uri[1]
        }
      }' "${sources[@]}"
  fi
} | awk 'NR == 1'
