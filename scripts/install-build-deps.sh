#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build dependencies that debian/control lists, when any is missing, with apt-get
# (through sudo when not root). Safe to run again: when they are all there it changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh dpkg-dev
dpkg-checkbuilddeps >/dev/null 2>&1 && exit 0

echo "Installing the build dependencies of debian/control"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=600
$sudo env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends \
      -o DPkg::Lock::Timeout=600 ./
