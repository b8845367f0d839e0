#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs those of the Debian packages given that are not installed yet, with apt-get, through
# sudo when not root. Safe to run again: when every package is there it changes nothing.
# Usage: install-packages.sh PACKAGE...
set -euo pipefail

missing=()
for package in "$@"; do
  # Read whole, not piped to grep -q: under pipefail, a writer that grep leaves behind fails the line.
  [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] || missing+=("$package")
done
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Through env, because sudo drops the caller's environment.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=600
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
