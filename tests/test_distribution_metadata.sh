#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a distribution and a software centre read about the program, checked with their own
# tools: the AppStream entry (appstreamcli, pedantic: any remark fails), its launchable naming the
# desktop entry that is installed, the man pages built from this tree (mandoc's lint, warnings and
# up), and one version everywhere: the program's, the newest release in the AppStream entry, and
# the Debian changelog's.
# Usage: test_distribution_metadata.sh SOURCE_DIR BUILT_DATA_DIR PROGRAM_VERSION
set -euo pipefail
source_dir="$1" built="$2" version="$3"
metainfo="$source_dir/data/org.kaleidon.testbench.metainfo.xml"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

report="$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1)" || true
grep -qE '^[EWIP]: ' <<<"$report" && fail "appstreamcli has remarks on $metainfo:"$'\n'"$report"

launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
[ -f "$source_dir/data/$launchable" ] || fail "the AppStream entry launches $launchable, which data/ does not hold"

# The first release listed is the newest; sed stops there (piped to head, under pipefail, a sed
# still writing when head has ended would fail the line).
release="$(sed -n '/<release version="/{s|.*<release version="\([^"]*\)".*|\1|p;q}' "$metainfo")"
[ "$release" = "$version" ] || fail "the AppStream entry's newest release is $release, the program is $version"
changelog="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
[ "$changelog" = "$version" ] || fail "debian/changelog is at $changelog, the program is $version"

for page in "$built"/*.1; do
  lint="$(mandoc -Tlint -W warning "$page" 2>&1)" || fail "mandoc finds fault with $(basename "$page"):"$'\n'"$lint"
done

[ "$failures" -eq 0 ] || exit 1
echo "The AppStream entry, the man pages and the Debian changelog agree on $version and pass their tools."
