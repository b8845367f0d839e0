#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the README on a machine where nothing was installed by hand. Makes a fresh Debian 12
# root (debootstrap's minimal variant from this machine's Debian mirror, plus git, sudo and
# ca-certificates), clones the commit under test into it, and runs there, as CI runs (as root,
# CI=true, no standard input, no display): the README's test command; its run command under Xvfb
# until the window "Kaleidon Test" shows, which is then closed; and the package check, which there
# installs the packages and builds the example against them.
# Given a COMMAND, runs that in the clone instead, e.g. `scripts/fresh-root.sh bash .ci/run`.
#
# The base root is kept as a tarball in KALEIDON_FRESH_ROOT_CACHE (default
# /var/cache/kaleidon-fresh-root) and made anew when it is absent or older than a week. Each run
# unpacks it afresh into build/fresh-root/root, which stays there for a look after a failure.
# Usage: fresh-root.sh [COMMAND...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -- "$0" "$@"
fi

suite=bookworm
cache="${KALEIDON_FRESH_ROOT_CACHE:-/var/cache/kaleidon-fresh-root}"
tarball="$cache/$suite-minbase.tar.gz"
# The physical path, as /proc/self/mountinfo names it: the root's mounts are found by that name.
work="$(pwd -P)/build/fresh-root"
root="$work/root"
# Run through sudo, git would refuse a checkout that the caller owns: the clone only reads it.
git=(git -c safe.directory='*')
commit="$("${git[@]}" rev-parse HEAD)"

fail() { echo "fresh-root: $*" >&2; exit 1; }

# mountinfo escapes these characters in its paths, so below such a folder no mount would be found.
case "$work" in
  *[[:space:]\\]*) fail "the checkout's path must not hold white space or backslashes: $work" ;;
esac

# The mount points at or below a folder.
mounts_below() {
  awk -v folder="$1" '$5 == folder || index($5, folder "/") == 1 { print $5 }' /proc/self/mountinfo
}

# Unmounts everything mounted below a folder, the deepest first.
unmount_below() {
  local point
  mounts_below "$1" | sort -r | while read -r point; do
    umount "$point" 2>/dev/null || umount -l "$point"
  done
}

# Ends what still runs inside the root (a bench or X server left by a failed step), by its id.
end_processes_inside() {
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ] && kill -KILL "${process#/proc/}" 2>/dev/null
  done
  return 0
}

# Removes a folder only when nothing is mounted below it any more, and never crosses into another
# file system: the root has this machine's /dev and /tmp bound into it while it runs.
remove_folder() {
  local folder="$1"
  unmount_below "$folder"
  [ -z "$(mounts_below "$folder")" ] || fail "$folder still has mounts below it"
  rm -rf --one-file-system "$folder"
}

make_base_if_stale() {
  mkdir -p "$cache"
  exec 9>"$cache/lock"
  flock 9
  if [ -f "$tarball" ] && [ -z "$(find "$tarball" -mmin +$((7 * 24 * 60)))" ]; then
    exec 9>&-
    return
  fi
  local mirror
  mirror="$(scripts/apt-mirror.sh "$suite")"
  [ -n "$mirror" ] || fail "this machine's apt sources name no mirror for $suite"
  echo "Making a fresh $suite root from $mirror in $tarball"
  scripts/install-packages.sh debootstrap
  making="$cache/making"
  remove_folder "$making"
  mkdir -p "$making"
  debootstrap --variant=minbase --include=git,sudo,ca-certificates "$suite" "$making/root" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || { tail -n 30 "$cache/debootstrap.log"; fail "debootstrap failed"; }
  # The packages debootstrap downloaded are installed; keeping them would only swell the tarball.
  rm -f "$making/root/var/cache/apt/archives/"*.deb
  tar -C "$making/root" --numeric-owner -czf "$making/base.tar.gz" .
  mv "$making/base.tar.gz" "$tarball"
  remove_folder "$making"
  making=""
  exec 9>&-
}

cleanup() {
  end_processes_inside
  unmount_below "$work"
  [ -z "${making:-}" ] || remove_folder "$making"
}
trap cleanup EXIT

# One run at a time from this checkout: a second one would unmount and remove the first one's root.
mkdir -p "$(dirname "$work")"
exec 8>"$work.lock"
flock -n 8 || fail "another scripts/fresh-root.sh runs from this checkout"

make_base_if_stale
remove_folder "$work"
mkdir -p "$root"
tar -C "$root" --numeric-owner -xpzf "$tarball"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

echo "Cloning commit $commit into the fresh root (changes not committed are not part of it)"
"${git[@]}" clone --quiet --no-local --no-checkout --upload-pack="git -c safe.directory='*' upload-pack" \
  "$PWD" "$root/root/kaleidon"
git -C "$root/root/kaleidon" checkout --quiet --detach "$commit"

mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
# This machine's /tmp, whose lock files tell xvfb-run in the root which displays are taken here: a
# chroot shares this machine's network namespace, and with it the sockets of its X servers.
mount --bind /tmp "$root/tmp"

# KALEIDON_FRESH_ROOT tells .ci/run that it already runs in a fresh root.
inside() {
  echo "== fresh root: $*"
  local start=$SECONDS status=0
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI=true KALEIDON_FRESH_ROOT=1 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd /root/kaleidon && exec "$@"' bash "$@" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "$* failed (status $status) in the fresh root; it stays in $root for a look"
  echo "== fresh root: $* passed in $((SECONDS - start))s"
}

if [ $# -gt 0 ]; then
  inside "$@"
  exit
fi
inside scripts/test.sh
inside scripts/with-xvfb.sh scripts/await-window.sh "Kaleidon Test" scripts/run.sh
inside scripts/check-deb.sh --install
echo "The README's commands and the package check passed on a fresh $suite root, at commit $commit."
