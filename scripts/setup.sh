#!/usr/bin/env bash
# Installs what the bench needs to build, run and test on Debian 12, then configures and builds
# one preset (default: "default"). Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

packages=(g++ cmake ninja-build qt6-base-dev libqt6test6 libgl-dev
          xvfb xauth fonts-dejavu-core imagemagick desktop-file-utils dpkg-dev
          fonts-liberation  # the window's font: Liberation Sans fits every caption
          libxcb1-dev  # test_window_layout reads the window's position hints from the X server
          pkgconf  # test_install: builds the example with pkg-config alone
          weston qt6-wayland  # test_display_keeps_focus_wayland: a headless Wayland compositor, Qt's Wayland platform
)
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
