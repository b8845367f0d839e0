#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The mirror that fresh-root.sh builds its root from, read from apt's sources in both formats:
# each case is a small apt folder and the mirror expected for bookworm ("" for none).
# Usage: test_apt_mirror.sh WORK_DIR
set -euo pipefail
work="$1"
mirror="$(dirname "$0")/../scripts/apt-mirror.sh"
failures=0

# check NAME EXPECTED FILE CONTENT [FILE CONTENT]...: FILE relative to the apt folder.
check() {
  local name="$1" expected="$2" apt="$work/$1" got; shift 2
  rm -rf "$apt" && mkdir -p "$apt/sources.list.d"
  while [ $# -gt 0 ]; do printf '%s\n' "$2" >"$apt/$1"; shift 2; done
  got="$("$mirror" bookworm "$apt")"
  if [ "$got" != "$expected" ]; then
    echo "FAIL $name: expected '$expected', got '$got'" >&2
    failures=$((failures + 1))
  fi
}

check one-line http://m/debian sources.list \
'# deb http://commented/debian bookworm main
deb-src http://sources/debian bookworm main
deb http://m/debian bookworm main'
check one-line-options http://m/debian sources.list.d/a.list \
'deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://m/debian bookworm main'
check one-line-other-suites "" sources.list \
'deb http://security/debian-security bookworm-security main
deb http://m/debian bullseye main'
check deb822 http://m/debian sources.list.d/debian.sources \
'Types: deb
# http://snapshot/archive/debian/20250520T000000Z
URIs: http://m/debian http://second/debian
Suites:	bookworm	bookworm-updates
Components: main

Types: deb
URIs: http://security/debian-security
Suites: bookworm-security
Components: main'
check deb822-security-first http://m/debian sources.list.d/debian.sources \
'Types: deb
URIs: http://security/debian-security
Suites: bookworm-security
Components: main

Types: deb-src deb
URIs: http://m/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 Suites: trixie
 -----END PGP PUBLIC KEY BLOCK-----'
check deb822-disabled-and-sources-only "" sources.list.d/debian.sources \
'Types: deb
URIs: http://off/debian
Suites: bookworm
Enabled: no

Types: deb-src
URIs: http://sources/debian
Suites: bookworm'
check files-ignored-by-apt "" sources.list.d/debian.sources.disabled \
'Types: deb
URIs: http://off/debian
Suites: bookworm'
check no-sources ""
check both-formats http://list/debian sources.list 'deb http://list/debian bookworm main' \
      sources.list.d/debian.sources $'Types: deb\nURIs: http://deb822/debian\nSuites: bookworm'

[ "$failures" -eq 0 ] || exit 1
echo "Every apt folder gave the mirror expected."
