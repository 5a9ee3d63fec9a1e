# Sourced by the package tests: a fresh, minimal Debian 12 root.
#   require_root WHAT             ends the test unless it runs as root: a failure under CI
#                                 (CI is set), a skip (exit 77) elsewhere
#   unpack_fresh_root ROOT        unpacks the root into the new folder ROOT
#   mount_root ROOT               mounts proc, dev, dev/pts and dev/shm in it
#   release_root WORK ROOT MOUNT...  ends what still runs from ROOT, unmounts the MOUNTs
#                                 (under ROOT, the last first) and removes WORK
# The root is made once with debootstrap and kept as a tarball under $TAVOLIN_ROOT_CACHE
# (default /var/tmp/tavolin-package-root); later runs unpack it anew.

step() { echo "== $(date +%T) $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

require_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $1 needs root (debootstrap, chroot and mounts), and CI must run it" >&2
    exit 1
  fi
  echo "SKIP: $1 needs root (debootstrap, chroot and mounts)" >&2
  exit 77
}

release_root() {
  local work=$1 root=$2 link pid i m
  shift 2
  local mounts=("$@")
  # Whatever still runs from the root (the program, a helper apt started) goes first,
  # or the mounts stay busy.
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
    pid=${link#/proc/}
    pid=${pid%/root}
    kill -KILL "$pid" 2>/dev/null
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    m=$root/${mounts[i]}
    mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
  done
  # Never remove across a mount that is still there.
  for m in "${mounts[@]}"; do
    mountpoint -q "$root/$m" && { echo "left $work in place: $root/$m is still mounted" >&2; return 1; }
  done
  rm -rf --one-file-system "$work"
}
unpack_fresh_root() {
  local root=$1 cache=${TAVOLIN_ROOT_CACHE:-/var/tmp/tavolin-package-root} tmp
  local base=$cache/debian12-minbase.tar
  mkdir -p "$cache"
  if [ ! -f "$base" ]; then
    step "making a minimal Debian 12 root with debootstrap (kept in $base)"
    tmp=$(mktemp -d "$cache/root.XXXXXX")
    debootstrap --variant=minbase bookworm "$tmp" >"$cache/debootstrap.log" 2>&1 ||
      { tail -n 20 "$cache/debootstrap.log" >&2; rm -rf --one-file-system "$tmp"; fail "debootstrap failed"; }
    tar -C "$tmp" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf --one-file-system "$tmp"
  fi
  step "unpacking the root"
  mkdir "$root"
  tar -C "$root" -xf "$base"
  chmod 755 "$root" # the tarball keeps the mode of debootstrap's private folder
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

mount_root() {
  mount -t proc proc "$1/proc"
  mount --bind /dev "$1/dev"
  mount --bind /dev/pts "$1/dev/pts"
  mount -t tmpfs tmpfs "$1/dev/shm"
}
