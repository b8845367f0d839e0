#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of the commit checked out (changes not committed are not part of
# them) with dpkg-buildpackage, in build/package, and checks them with the distribution's tools:
#  - the compiler warns of nothing (debhelper's own CMake variables that this project does not use are no fault);
#  - lintian --fail-on error,warning (debian/*.lintian-overrides say why each override is there);
#  - hardening-check on every binary;
#  - the packages hold what they should, and the AppStream entry they ship validates;
#  - reproducible: a second build of the same commit in another folder gives bit-identical
#    packages (diffoscope shows any difference); SOURCE_DATE_EPOCH is the commit's date;
#  - unpacked alone, the bench started by the menu entry's command runs on its simulator, and
#    kaleidon-check passes that simulator.
# With --install (for a throwaway root: scripts/fresh-root.sh runs it so), it builds once, makes
# the same checks but the second build, then installs the bench and its library with apt, runs
# the bench and kaleidon-check from /usr, adds the development package and builds the example
# against it with CMake and with pkg-config (scripts/check-installed.sh).
# Usage: check-deb.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
install=false
case "${1:-}" in
  --install) install=true ;;
  "") ;;
  *) echo "usage: $0 [--install]" >&2; exit 2 ;;
esac

work="$(pwd -P)/build/package"
commit="$(git rev-parse HEAD)"
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct "$commit")"
export SOURCE_DATE_EPOCH
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
fail() { echo "FAIL: $*" >&2; exit 1; }
# What the checks write, beside the packages.
scratch="$work/check"
rm -rf "$work" && mkdir -p "$scratch"

# build FOLDER: the commit's tree in FOLDER/kaleidon-test, built there; the packages land in FOLDER.
build() {
  local folder="$1"
  mkdir -p "$folder/kaleidon-test"
  git archive "$commit" | tar -x -C "$folder/kaleidon-test"
  echo "Building the packages of $commit in $folder"
  (cd "$folder/kaleidon-test" &&
   DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b >"$folder/build.log" 2>&1) ||
    { tail -n 40 "$folder/build.log"; fail "dpkg-buildpackage failed; the log is $folder/build.log"; }
  if grep -F ': warning: ' "$folder/build.log"; then fail "the compiler warns in the package build"; fi
}

build "$work"
packages="$work"
debs=("$packages"/*.deb)
deb() { echo "$packages/$1_$(dpkg-parsechangelog -S Version)_$(dpkg --print-architecture).deb"; }

echo "lintian:"
lintian --fail-on error,warning --info "$packages"/*.changes || fail "lintian finds errors or warnings"

# Each package's contents, as paths.
contents() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||'; }
# holds PACKAGE PATH...: each path is in the package.
holds() {
  local package="$1" path; shift
  contents "$package" >"$scratch/$package.contents"
  for path in "$@"; do grep -qxF "$path" "$scratch/$package.contents" || fail "$package lacks $path"; done
}
holds kaleidon-test /usr/bin/kaleidon-test /usr/bin/kaleidon-check /usr/libexec/kaleidon-test/kaleidon-controller-host \
      "/usr/lib/$multiarch/kaleidon-test/controllers/libkaleidon-simulator.so" \
      /usr/share/applications/org.kaleidon.testbench.desktop /usr/share/icons/hicolor/scalable/apps/kaleidon-test.svg \
      /usr/share/metainfo/org.kaleidon.testbench.metainfo.xml \
      /usr/share/man/man1/kaleidon-test.1.gz /usr/share/man/man1/kaleidon-check.1.gz
holds libkaleidon-controller1 "/usr/lib/$multiarch/libkaleidon-controller.so.1"
holds libkaleidon-controller-dev /usr/include/kaleidon/Controller.h /usr/include/kaleidon/ControllerError.h \
      /usr/include/kaleidon/ControllerFactory.h "/usr/lib/$multiarch/libkaleidon-controller.so" \
      "/usr/lib/$multiarch/cmake/KaleidonController/KaleidonControllerConfig.cmake" \
      "/usr/lib/$multiarch/pkgconfig/kaleidon-controller.pc" \
      /usr/share/doc/libkaleidon-controller-dev/controller-guide.md \
      /usr/share/doc/libkaleidon-controller-dev/examples/minimal-controller/CMakeLists.txt \
      /usr/share/doc/libkaleidon-controller-dev/examples/scripts/comet-run.jsonl
if grep -E 'ControllerFacility|/test_|/bench_|\.a$' "$scratch"/*.contents; then fail "a package holds the bench's internals"; fi

# Every binary of the bench and its library, with every hardening feature that Debian 12 can give
# (not control flow protection: a binary is marked with it only when every object it links is,
# and Debian 12's C start files are not, so no binary linked there is). A binary in which the
# compiler could bound no call (it passes sizes known only at run time to memcpy, say) has no
# fortified call to show, though it was compiled with _FORTIFY_SOURCE as every source was: that
# C++ false positive is told, not failed, once the build log shows the flag on every compile.
root="$scratch/root"
for package in kaleidon-test libkaleidon-controller1; do dpkg-deb -x "$(deb "$package")" "$root"; done
mapfile -t binaries < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' sh {} \; -print | sort)
[ "${#binaries[@]}" -eq 5 ] || fail "expected the 5 binaries of the bench and its library, found ${#binaries[@]}"
echo "hardening-check:"
hardening-check --nofortify --nocfprotection "${binaries[@]}" || fail "hardening-check finds a binary without a hardening feature"
compiles="$(grep -c -- '-o .*\.cpp\.o -c ' "$packages/build.log")"
fortified="$(grep -- '-o .*\.cpp\.o -c ' "$packages/build.log" | grep -c -- '-D_FORTIFY_SOURCE=')"
if [ "$compiles" -eq 0 ] || [ "$compiles" -ne "$fortified" ]; then
  fail "only $fortified of $compiles compiles had _FORTIFY_SOURCE"
fi
for binary in "${binaries[@]}"; do
  if ! hardening-check --quiet --nocfprotection "$binary" >/dev/null; then
    echo "note: ${binary#"$root"}: no call the compiler could bound, so hardening-check sees no fortified call (every compile had _FORTIFY_SOURCE)"
  fi
done

appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/org.kaleidon.testbench.metainfo.xml"

# Two builds of one commit, in two folders with paths of other lengths, give the same bytes.
if ! $install; then
  second_build="$work/second-build-elsewhere"
  build "$second_build"
  for first in "${debs[@]}"; do
    second="$second_build/$(basename "$first")"
    if ! cmp -s "$first" "$second"; then
      diffoscope --text "$scratch/diffoscope.txt" "$first" "$second" || true
      head -n 80 "$scratch/diffoscope.txt"
      fail "$(basename "$first") differs between two builds of $commit; diffoscope's report is $scratch/diffoscope.txt"
    fi
  done
  echo "Reproducible: two builds of $commit in two folders gave ${#debs[@]} bit-identical packages."
fi

display=()
[ -n "${DISPLAY:-}" ] || display=(scripts/with-xvfb.sh)
home=(XDG_CONFIG_HOME="$scratch/home/config" XDG_DATA_HOME="$scratch/home/data")
# kaleidon-check BENCH_ROOT: with no display, the check passes the simulator the bench would run.
check_simulator() {
  env -u QT_PLUGIN_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${home[@]}" "$1/usr/bin/kaleidon-check" \
      --junit "$scratch/check.xml" >"$scratch/check.log" 2>&1 ||
    { cat "$scratch/check.log"; fail "kaleidon-check in ${1:-/} does not pass the simulator"; }
}

if ! $install; then
  # Unpacked alone, the bench started by the menu entry's command runs on the unpacked simulator.
  desktop="$root/usr/share/applications/org.kaleidon.testbench.desktop"
  desktop-file-validate "$desktop"
  command="$(sed -n 's/^Exec=//p' "$desktop")"
  [ -x "$root/usr/bin/$command" ] || fail "the menu entry runs '$command', which the package does not install in /usr/bin"
  "${display[@]}" env -u QT_PLUGIN_PATH "${home[@]}" QT_QPA_PLATFORM=xcb scripts/probe-bench.sh --log "$scratch/run.log" "$root/usr/bin/$command" \
      "$root/usr/lib/$multiarch/kaleidon-test/controllers/libkaleidon-simulator.so" \
      "$(realpath "$root/usr/lib/$multiarch/libkaleidon-controller.so.1")" >"$scratch/maps.txt"
  if grep -vF "$root/" "$scratch/maps.txt"; then fail "the unpacked bench mapped libraries from outside the package"; fi
  check_simulator "$root"
  echo "Checked ${debs[*]}"
  exit 0
fi

# Installed, as the README says; then the development package, and the example built against it.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_install() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "$@" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt cannot install $*"; }
}
apt_install "$(deb kaleidon-test)" "$(deb libkaleidon-controller1)"
check_simulator ""
apt_install "$(deb libkaleidon-controller-dev)"
"${display[@]}" env QT_QPA_PLATFORM=xcb scripts/check-installed.sh /usr "lib/$multiarch" \
    "lib/$multiarch/kaleidon-test/controllers" "lib/$multiarch/qt6/plugins" share/doc/libkaleidon-controller-dev \
    "$scratch/installed"
echo "Checked and installed ${debs[*]}"
