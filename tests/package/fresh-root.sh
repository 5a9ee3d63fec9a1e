# Sourced by the package tests: a fresh, minimal Debian 12 root.
#   unpack_fresh_root ROOT   unpacks it into the new folder ROOT
# The root is made once with debootstrap and kept as a tarball under $TAVOLIN_ROOT_CACHE
# (default /var/tmp/tavolin-package-root); later runs unpack it anew. Needs `step` and
# `fail` of the test that sources it.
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
