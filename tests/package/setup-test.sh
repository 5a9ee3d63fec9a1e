#!/usr/bin/env bash
# The two set-ups on a fresh, minimal Debian 12 root, as a new user meets them:
#  - as a user without root and without sudo, scripts/run.sh says in one line what to
#    install and how, and stops, installing nothing;
#  - as root, scripts/run.sh's set-up and build (run.sh --setup-only) install none of the
#    test rig's packages, build the program alone, and leave every alternative the system
#    had as it was, bringing no default window manager, session manager or terminal;
#  - scripts/setup.sh test, the test rig on top, also leaves those defaults alone.
#   setup-test.sh SOURCE_DIR
# Needs root (debootstrap, chroot, mounts) and the Debian archive. Without root it
# fails under CI (CI is set) and is skipped (exit 77) elsewhere.
set -euo pipefail

src=$(realpath "${1:?usage: setup-test.sh SOURCE_DIR}")

. "$(dirname "${BASH_SOURCE[0]}")/fresh-root.sh"
require_root "the set-up test"
command -v debootstrap >/dev/null || { echo "FAIL: debootstrap is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d /var/tmp/tavolin-setup.XXXXXX)
root=$work/root
mounts=(proc dev dev/pts dev/shm)

cleanup() {
  set +e
  release_root "$work" "$root" "${mounts[@]}"
}
trap cleanup EXIT

unpack_fresh_root "$root"
mount_root "$root"

# The sources as they stand (what git tracks), without the build folders.
mkdir "$root/src"
git -C "$src" ls-files -z | tar -C "$src" --null -T - -cf - | tar -C "$root/src" -xf -
chmod -R a+rX "$root/src"

in_root() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 chroot "$root" "$@"; }
installed() { in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }

# A terminal the user chose, at the lowest priority: any terminal that an install
# brings would take its place in automatic mode.
printf '#!/bin/sh\nexit 0\n' >"$root/usr/local/bin/users-terminal"
chmod 755 "$root/usr/local/bin/users-terminal"
in_root update-alternatives --quiet --install /usr/bin/x-terminal-emulator x-terminal-emulator \
  /usr/local/bin/users-terminal 1

step "run.sh as a user without root and without sudo"
in_root useradd -m -s /bin/bash newuser
installed >"$work/before.packages"
set +e
env -i PATH=/usr/bin:/bin HOME=/home/newuser LANG=C.UTF-8 \
  "$(command -v chroot)" --userspec=newuser:newuser "$root" bash -c 'cd /src && bash scripts/run.sh' \
  >"$work/user.out" 2>"$work/user.err"
rc=$?
set -e
[ $rc -ne 0 ] || fail "run.sh without root and without sudo went on"
[ "$(wc -l <"$work/user.err")" -eq 1 ] || fail "run.sh without root said more than one line: $(cat "$work/user.err")"
grep -q 'apt-get install --no-install-recommends .*qt6-base-dev' "$work/user.err" ||
  fail "run.sh without root did not say what to install and how: $(cat "$work/user.err")"
grep -qw 'root' "$work/user.err" || fail "run.sh without root did not say it needs root: $(cat "$work/user.err")"
installed | cmp -s - "$work/before.packages" || fail "run.sh without root changed the installed packages"

step "run.sh --setup-only as root"
in_root update-alternatives --get-selections >"$work/before.alternatives"
in_root bash -c 'cd /src && bash scripts/run.sh --setup-only' >"$work/run.log" 2>&1 ||
  { tail -n 30 "$work/run.log" >&2; fail "run.sh --setup-only failed"; }
[ -x "$root/src/build/app/tavolin" ] || fail "run.sh built no program"
[ ! -e "$root/src/build/tests" ] || fail "run.sh built the tests"
[ ! -e "$root/src/build/bench" ] || fail "run.sh built the benchmarks"

installed >"$work/after-run.packages"
mapfile -t rig < <(bash "$src/scripts/setup.sh" --list rig)
mapfile -t run_packages < <(bash "$src/scripts/setup.sh" --list run)
for p in "${run_packages[@]}"; do
  grep -qx "$p" "$work/after-run.packages" || fail "run.sh did not install $p"
done
rig_installed=()
for p in "${rig[@]}"; do
  grep -qx "$p" "$work/after-run.packages" && rig_installed+=("$p")
done
[ ${#rig_installed[@]} -eq 0 ] || fail "run.sh installed the test rig's ${rig_installed[*]}"

in_root update-alternatives --get-selections >"$work/after-run.alternatives"
# The system's defaults: none that was not there before, and the value of each one that was.
desktop_defaults=(x-window-manager x-session-manager x-terminal-emulator x-www-browser)
check_defaults() { # what ran, its selections
  local name was is
  for name in "${desktop_defaults[@]}"; do
    was=$(awk -v n="$name" '$1 == n { print $3 }' "$work/before.alternatives")
    is=$(awk -v n="$name" '$1 == n { print $3 }' "$work/$2")
    [ "$was" = "$is" ] || fail "$1 changed the default $name from '${was:-none}' to '${is:-none}'"
  done
}

# run.sh leaves every alternative the system had exactly as it was, its mode included.
while read -r line; do
  grep -qxF "$line" "$work/after-run.alternatives" ||
    fail "run.sh changed an alternative: was '$line', is now '$(grep "^${line%% *} " "$work/after-run.alternatives")'"
done <"$work/before.alternatives"
check_defaults "run.sh" after-run.alternatives
# What is new is the build tools' own (cc, c++ and the like).
comm -13 <(sort "$work/before.alternatives") <(sort "$work/after-run.alternatives") |
  sed 's/^/   new: /'

step "setup.sh test as root (the test rig on top)"
in_root bash -c 'cd /src && bash scripts/setup.sh test' >"$work/rig.log" 2>&1 ||
  { tail -n 30 "$work/rig.log" >&2; fail "setup.sh test failed"; }
installed >"$work/after-rig.packages"
grep -qx openbox "$work/after-rig.packages" || fail "setup.sh test did not install the rig"
in_root update-alternatives --get-selections >"$work/after-rig.alternatives"
check_defaults "setup.sh test" after-rig.alternatives
diff <(sort "$work/after-run.alternatives") <(sort "$work/after-rig.alternatives") | sed 's/^/   /' || true

step "passed"
