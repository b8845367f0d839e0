#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An installed bench, as a controller author uses it: builds the example controller from its
# installed copy against the installed SDK alone, and checks that the installed bench picks the
# example over its own simulator and drives it through start-up, that the SDK asks for C++20, that
# the example installed into the bench's prefix is found there, and that the installed
# kaleidon-check passes it; builds it again with pkg-config, moc and the compiler alone and checks
# the bench drives that one too; then that, without the example, the installed bench runs on its
# installed simulator. Every controller library the bench maps must come from PREFIX or the
# example's build. test_install.sh runs it on a prefix of its own, check-deb.sh on /usr after
# installing the packages. Needs a display.
# Usage: check-installed.sh PREFIX LIBDIR CONTROLLER_DIR QT_PLUGINS DOC_DIR WORK_DIR  (all but the
#        first and the last relative to the prefix)
set -euo pipefail
prefix="$1" libdir="$2" controller_dir="$3" qt_plugins="$4" doc_dir="$5" work="$6"
probe="$(dirname "$0")/probe-bench.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Every controller library listed in the file must come from below one of the folders given.
all_below() {
  local file="$1" path folder; shift
  while read -r path; do
    for folder in "$@"; do [[ "$path" == "$folder"/* ]] && continue 2; done
    fail "the installed bench mapped $path, from outside $*"
  done <"$file"
}

mkdir -p "$work"
work="$(realpath "$work")"
export XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
unset QT_PLUGIN_PATH
examples="$prefix/$doc_dir/examples"

# The example, as a controller author gets it: its installed copy, and the installed SDK.
example="$work/example"
cmake -S "$examples/minimal-controller" -B "$example" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON \
      -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >"$work/example-configure.log"
found="$(sed -n 's/^KaleidonController_DIR:PATH=//p' "$example/CMakeCache.txt")"
[ "$found" = "$prefix/$libdir/cmake/KaleidonController" ] || fail "the example found the SDK at $found"
cmake --build "$example" >"$work/example-build.log" || { cat "$work/example-build.log"; fail "the example does not build"; }
# The SDK asks for C++20 itself: the guide's snippets (std::jthread) build in any author's project.
# Read whole first: grep -q stops at the first match, and under pipefail ninja's SIGPIPE would fail the line.
commands=$(ninja -C "$example" -t commands)
grep -q -- '-std=\(gnu\|c\)++20' <<<"$commands" || fail "the SDK's target does not ask for C++20"

# The bench finds the example through QT_PLUGIN_PATH, ahead of the simulator, and drives it.
plugin="$example/kaleidon-controllers/libminimal-controller.so"
sdk="$(realpath "$prefix/$libdir/libkaleidon-controller.so")"
QT_PLUGIN_PATH="$example" "$probe" --log "$work/example-run.log" --until WindowY \
    "$prefix/bin/kaleidon-test" "$plugin" "$sdk" >"$work/example-maps.txt"
all_below "$work/example-maps.txt" "$prefix" "$example"
if grep -F libkaleidon-simulator "$work/example-maps.txt"; then fail "the bench loaded its simulator too"; fi
# The calls of start-up, in this order (other calls may come between them).
expected=(KeyboardEnabled DmdOnly TitleShown DoubleSized GameList SetSelectedGame
          RomPath ConfigPath NvramPath SamplePath ImagePath BorderX BorderY WindowX WindowY)
next=0
while read -r call; do
  [ "$next" -lt "${#expected[@]}" ] && [ "$call" = "${expected[$next]}" ] && next=$((next + 1))
done <"$work/example-run.log"
[ "$next" -eq "${#expected[@]}" ] ||
  fail "start-up did not call ${expected[$next]} after ${expected[*]:0:$next}; the example saw: $(tr '\n' ' ' <"$work/example-run.log")"

# Installed into the bench's own prefix, the example is found there, with no QT_PLUGIN_PATH.
cmake --install "$example" --prefix "$prefix" >"$work/example-install.log"
installed="$prefix/$qt_plugins/kaleidon-controllers/libminimal-controller.so"
[ -f "$installed" ] || fail "the example did not install to $installed"
"$probe" --log "$work/example-prefix-run.log" --until WindowY "$prefix/bin/kaleidon-test" "$installed" "$sdk" \
    >"$work/example-prefix-maps.txt"
grep -qF "$installed" "$work/example-prefix-maps.txt" || fail "the bench did not find the example in its own prefix"
rm "$installed"

# The installed conformance check passes the example, with no display, as in an author's CI.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kaleidon-check" --junit "$work/example-check.xml" \
    "$plugin" >"$work/example-check.log" 2>&1 || { cat "$work/example-check.log"; fail "kaleidon-check failed the example"; }

# The example built without CMake: pkg-config, Qt's moc and the compiler, as a Makefile would.
pkgbuild="$work/example-pkg-config"
mkdir -p "$pkgbuild/kaleidon-controllers"
cp "$examples/minimal-controller/"*.{cpp,json} "$pkgbuild/"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
sdk_version="$(sed -n 's/^#define KALEIDON_CONTROLLER_SDK_VERSION "\(.*\)"$/\1/p' "$prefix/include/kaleidon/ControllerFactory.h")"
[ "$(pkg-config --modversion kaleidon-controller)" = "$sdk_version" ] ||
  fail "kaleidon-controller.pc says version $(pkg-config --modversion kaleidon-controller), the SDK $sdk_version"
moc="$(pkg-config --variable=libexecdir Qt6Core)/moc"
# pkg-config's output is a list of flags: split into words on purpose.
# shellcheck disable=SC2046
(
  cd "$pkgbuild"
  "$moc" $(pkg-config --cflags-only-I kaleidon-controller) MinimalController.cpp -o MinimalController.moc
  g++ -std=c++20 -fPIC -shared -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags kaleidon-controller) \
      MinimalController.cpp -o kaleidon-controllers/libminimal-controller.so $(pkg-config --libs kaleidon-controller)
) >"$work/example-pkg-config-build.log" 2>&1 ||
  { cat "$work/example-pkg-config-build.log"; fail "the example does not build with pkg-config"; }
QT_PLUGIN_PATH="$pkgbuild" "$probe" \
    --log "$work/example-pkg-config-run.log" --until WindowY "$prefix/bin/kaleidon-test" \
    "$pkgbuild/kaleidon-controllers/libminimal-controller.so" "$sdk" >"$work/example-pkg-config-maps.txt"
all_below "$work/example-pkg-config-maps.txt" "$prefix" "$pkgbuild"

# Without the example, the installed bench runs on its installed simulator.
"$probe" --log "$work/simulator-run.log" "$prefix/bin/kaleidon-test" \
    "$prefix/$controller_dir/libkaleidon-simulator.so" "$sdk" >"$work/simulator-maps.txt"
all_below "$work/simulator-maps.txt" "$prefix"
echo "The installed bench drove the example built against $prefix with CMake and with pkg-config, kaleidon-check passed it, and the bench ran on its own simulator."
