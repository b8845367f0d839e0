#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the bench needs to build, run and test on Debian 12, then configures and builds
# one preset (default: "default"). Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

# Every tool the scripts and tests call that a minimal Debian 12 lacks, one package a line, with
# what calls it. scripts/fresh-root.sh proves this list on a root where nothing else is installed.
packages=(
  g++                # the compiler of every build
  cmake              # configures, builds and tests (ctest); test_plugin_metadata
  ninja-build        # the generator of the presets, check-deb.sh and test_install.sh
  qt6-base-dev       # Qt Core, Gui and Widgets, with moc
  libqt6test6        # Qt Test, for the tests
  libgl-dev          # the OpenGL headers that Qt's Gui package asks for
  xvfb               # the X server: test.sh, check-deb.sh and fresh-root.sh run under xvfb-run (scripts/with-xvfb.sh)
  xauth              # xvfb-run needs it, and xvfb only recommends it
  fonts-dejavu-core  # a font, so that the window's text has its size under Xvfb
  imagemagick        # import, for screenshots of the window under Xvfb (docs/screenshot.png)
  desktop-file-utils # desktop-file-validate: test_desktop_entry and check-deb.sh
  dpkg-dev           # dpkg-buildpackage and dpkg-architecture (check-deb.sh), dpkg-parsechangelog (test_distribution_metadata)
  xdotool            # fresh-root.sh waits with it for the window that run.sh opens; test_typing_during_calls types with it
  fonts-liberation   # the window's font: Liberation Sans fits every caption
  adwaita-qt6        # test_styles: the Adwaita style, whose frames the window fits its fields to
  locales            # localedef's sources: test_check_script runs a script in German
  libc-l10n          # the C library's own messages in German, for that run
  libxcb1-dev        # test_window_layout reads the window's position hints from the X server
  libxcb-damage0-dev # the startup benchmark sees the window's first paint through the X server
  pkgconf            # test_install builds the example with pkg-config alone
  libfontconfig-dev  # the bench reads the font configuration ahead of Qt, on a thread of its own
  weston             # the *_wayland tests (tests/run_under_weston.sh): a Wayland compositor with a seat, in a window on Xvfb
  qt6-wayland        # Qt's Wayland platform, for the same tests
  openbox            # test_window_frame: a window manager on Xvfb, which may maximise the window
  x11-utils          # xprop: tests/run_under_window_manager.sh waits with it for the window manager
  dbus-daemon        # test_solenoid_log_screen_reader: a private session bus (dbus-run-session); the startup benchmark's bus
  at-spi2-core       # the accessibility bus that screen readers listen on, for the same test
  python3-pyatspi    # the test's listener on that bus
  python3            # test_check parses kaleidon-check's JUnit report with it
  clang              # scripts/fuzz-wire.sh builds the wire decoder's fuzz target with it
  libclang-rt-14-dev # libFuzzer and clang's sanitizer runtimes, for the same
  gdb                # the crashing thread's backtrace, with --backtrace; test_supervisor takes one
  appstream          # appstreamcli validates the AppStream entry: test_distribution_metadata, check-deb.sh
  mandoc             # test_distribution_metadata lints the man pages with it
  abigail-tools      # abidw and abidiff: test_sdk_abi holds the SDK's ABI to its baseline
  lintian            # check-deb.sh checks the Debian packages with it
  devscripts         # hardening-check: check-deb.sh checks every packaged binary's hardening
  diffoscope-minimal # check-deb.sh shows with it how two builds that should be identical differ
)
scripts/install-packages.sh "${packages[@]}"
# What building the Debian packages takes (check-deb.sh), as debian/control lists it.
scripts/install-build-deps.sh

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
