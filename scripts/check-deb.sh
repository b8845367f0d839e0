#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package in build/package (a Release build for /usr) and checks it: its control
# fields and its dependencies on Qt's runtime, its contents, that apt could install it on this
# machine, that the bench unpacked from it alone runs on its own simulator from the menu
# entry's command, and that the unpacked kaleidon-check passes that simulator. Ends with the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DKALEIDON_WERROR=ON -DKALEIDON_BUILD_TESTS=OFF -DKALEIDON_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/kaleidon-test_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb="$(realpath "$build"/kaleidon-test_*.deb)"
work="$(realpath "$build")/check"
rm -rf "$work" && mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }

# The control fields, and a dependency on each Qt runtime library the program links.
[ "$(field Package)" = kaleidon-test ] || fail "the package is named $(field Package)"
[ -n "$(field Maintainer)" ] || fail "the package has no maintainer"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "the package is for $(field Architecture)"
depends="$(field Depends)"
packages="$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')"
for package in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6 fonts-liberation; do
  grep -qxF "$package" <<<"$packages" || fail "Depends lacks $package: $depends"
done
if grep -- '-dev$' <<<"$packages"; then fail "Depends names a development package: $depends"; fi

# The contents: the program, its controller host, its simulator, the SDK and what a desktop needs; nothing else.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' >"$work/contents.txt"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for path in /usr/bin/kaleidon-test /usr/bin/kaleidon-check \
            "/usr/lib/$multiarch/libkaleidon-controller.so.1" "/usr/lib/$multiarch/libkaleidon-controller.so" \
            "/usr/lib/$multiarch/kaleidon-test/controllers/libkaleidon-simulator.so" \
            "/usr/lib/$multiarch/kaleidon-test/kaleidon-controller-host" \
            /usr/include/kaleidon/Controller.h /usr/include/kaleidon/ControllerError.h \
            /usr/include/kaleidon/ControllerFactory.h \
            "/usr/lib/$multiarch/cmake/KaleidonController/KaleidonControllerConfig.cmake" \
            "/usr/lib/$multiarch/cmake/KaleidonController/KaleidonControllerPlugin.cmake" \
            "/usr/lib/$multiarch/pkgconfig/kaleidon-controller.pc" \
            /usr/share/applications/kaleidon-test.desktop \
            /usr/share/icons/hicolor/scalable/apps/kaleidon-test.svg \
            /usr/share/man/man1/kaleidon-test.1.gz /usr/share/man/man1/kaleidon-check.1.gz \
            /usr/share/doc/kaleidon-test/controller-guide.md \
            /usr/share/doc/kaleidon-test/examples/minimal-controller/CMakeLists.txt \
            /usr/share/doc/kaleidon-test/examples/scripts/comet-run.jsonl; do
  grep -qxF "$path" "$work/contents.txt" || fail "the package lacks $path"
done
if grep -vE '^/usr(/|$)|^$' "$work/contents.txt"; then fail "the package installs outside /usr"; fi
if grep -E 'ControllerFacility|/test_|/bench_' "$work/contents.txt"; then fail "the package holds the bench's internals"; fi

# apt resolves every dependency on this machine (a dry run: nothing is installed).
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" || { cat "$work/apt.log"; fail "apt cannot install it"; }

# Unpacked alone, the bench started by the menu entry's command runs on the unpacked simulator.
root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/kaleidon-test.desktop"
desktop-file-validate "$desktop"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the menu entry's icon '$icon' is not in the package"
command="$(sed -n 's/^Exec=//p' "$desktop")"
[ -x "$root/usr/bin/$command" ] || fail "the menu entry runs '$command', which the package does not install in /usr/bin"
probe=(env -u QT_PLUGIN_PATH XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" QT_QPA_PLATFORM=xcb
       scripts/probe-bench.sh --log "$work/run.log" "$root/usr/bin/$command"
       "$root/usr/lib/$multiarch/kaleidon-test/controllers/libkaleidon-simulator.so"
       "$(realpath "$root/usr/lib/$multiarch/libkaleidon-controller.so.1")")
if [ -z "${DISPLAY:-}" ]; then
  probe=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${probe[@]}")
fi
"${probe[@]}" >"$work/maps.txt"
if grep -vF "$root/" "$work/maps.txt"; then fail "the unpacked bench mapped libraries from outside the package"; fi

# Unpacked alone, with no display, the conformance check passes the simulator the bench would run.
env -u QT_PLUGIN_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/home/config" \
    XDG_DATA_HOME="$work/home/data" "$root/usr/bin/kaleidon-check" --junit "$work/check.xml" \
    >"$work/check.log" 2>&1 || { cat "$work/check.log"; fail "the unpacked kaleidon-check does not pass the unpacked simulator"; }

echo "Checked $deb"
