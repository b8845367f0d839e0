#!/usr/bin/env bash
# Installs what the bench needs to build, run and test on Debian 12, then configures and builds
# one preset (default: "default"). Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

packages=(g++ cmake ninja-build qt6-base-dev libqt6test6 libgl-dev
          xvfb xauth fonts-dejavu-core imagemagick desktop-file-utils dpkg-dev
          dbus-daemon at-spi2-core python3-pyatspi)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
