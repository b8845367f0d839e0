#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each plugin given exports the two entry points Qt looks up and none of its own code. What else
# may show is not the plugin's: the type information of the SDK's failure and factory types
# (default visibility in the SDK headers, so that they are one type across libraries),
# instantiations of templates of namespace std over such types (libstdc++ gives its namespace
# default visibility), and the linker's own markers.
# Usage: test_plugin_exports.sh PLUGIN_FILE...
set -euo pipefail
failures=0
for plugin in "$@"; do
  exported="$(nm -D --defined-only "$plugin" | awk '{ print $3 }' | c++filt)"
  for entry in qt_plugin_instance qt_plugin_query_metadata_v2; do
    grep -qxF "$entry" <<<"$exported" || { echo "FAIL: $plugin does not export $entry" >&2; failures=$((failures + 1)); }
  done
  own="$(grep -vE '^(qt_plugin_instance|qt_plugin_query_metadata_v2|_edata|_end|__bss_start)$|^std::|^(typeinfo|typeinfo name|vtable) for kaleidon::(ControllerError|ControllerFactory)$' <<<"$exported" || true)"
  if [ -n "$own" ]; then
    echo "FAIL: $plugin exports $(wc -l <<<"$own") symbols of its own:" >&2
    head -n 20 <<<"$own" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "Each of the $# plugins exports Qt's two entry points and nothing of its own."
