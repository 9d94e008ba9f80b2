#!/usr/bin/env bash
# Runs the README's set-up on a freshly installed minimal Debian 12: a new
# `debootstrap --variant=minbase bookworm` root gets a copy of the checkout and
# only `make`, then, as its root user with no display, `make test` and
# `make run` (which must leave build/screenshot.png), then `make install` and
# the installed fxhost in a directory holding nothing but a main.fx.
#
# What is copied: by default the committed HEAD (`git archive`), as a clean
# clone in CI sees it. With --worktree or FRESH_CHECK_WORKTREE=1 it is the
# working tree instead: tracked files as they are now plus the untracked ones
# git does not ignore, so a change can be tried before it is committed.
#
# The pristine debootstrap is kept as a tarball in FRESH_CHECK_CACHE
# (/var/cache/fxhost-fresh-check), refreshed after 30 days, together with the
# .deb files apt downloads inside the root; each run unpacks a new root from
# the tarball and deletes it at the end. Delete the directory to start over.
# The mounts are made in a mount namespace of the check's own, so none is
# ever visible outside it, and a run that was killed is cleaned up by the next.
#
# Needs root (debootstrap, mount, chroot). A failing step ends the check with
# "fresh-check: step 'NAME' failed (exit N)" and the step's exit code.
set -euo pipefail

readonly MIRROR=http://deb.debian.org/debian
readonly SUITE=bookworm
readonly CACHE_DAYS=30
readonly CHECKOUT=/root/fxhost # inside the root, where a user would clone it

cache=${FRESH_CHECK_CACHE:-/var/cache/fxhost-fresh-check}
tarball="$cache/$SUITE-minbase.tar"
debs="$cache/debs"
roots="$cache/roots"
repo=$(cd "$(dirname "$0")/.." && pwd)

say() { echo "fresh-check: $*"; }
die() {
  say "$*" >&2
  exit 1
}

worktree=${FRESH_CHECK_WORKTREE:-0}
for argument in "$@"; do
  case "$argument" in
    --worktree) worktree=1 ;;
    *) die "unknown argument '$argument' (only --worktree)" ;;
  esac
done

# Processes whose root directory lies in DIR: what a run left running there.
processes_in() {
  local dir=$1 entry pid root
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [[ $pid == "$$" ]] && continue
    root=$(readlink "$entry/root" 2>/dev/null) || continue
    [[ $root == "$dir" || $root == "$dir"/* ]] && echo "$pid"
  done
  return 0
}

# Mount points at or under DIR, deepest first.
mounts_under() {
  local dir=$1
  awk -v dir="$dir" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r
}

# Ends everything running in a root, unmounts what is mounted in it and
# deletes it. Refuses to delete while anything is still mounted, as that would
# reach through a bind mount into the host's /dev.
remove_root() {
  local dir=$1 pids point tries
  [[ -d $dir ]] || return 0
  for signal in TERM KILL; do
    pids=$(processes_in "$dir")
    [[ -z $pids ]] && break
    # shellcheck disable=SC2086
    kill -s "$signal" $pids 2>/dev/null || true
    for ((tries = 0; tries < 50; tries++)); do
      [[ -z $(processes_in "$dir") ]] && break
      sleep 0.1
    done
  done
  for ((tries = 0; tries < 3; tries++)); do
    [[ -z $(mounts_under "$dir") ]] && break
    for point in $(mounts_under "$dir"); do
      umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
    done
  done
  if [[ -n $(mounts_under "$dir") ]]; then
    say "cannot unmount everything under $dir; left in place:" >&2
    mounts_under "$dir" >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
}

# Runs one step as a background job of its own process group, so that a
# signal reaches the trap at once and the trap can end the whole step. The
# step does not get the lock: what a killed run leaves behind must not hold it.
current_step=""
step_pid=""
step() {
  local name=$1 started=$SECONDS status=0
  shift
  current_step=$name
  say "step '$name'"
  "$@" </dev/null 9>&- &
  step_pid=$!
  wait "$step_pid" || status=$?
  step_pid=""
  current_step=""
  if [[ $status -ne 0 ]]; then
    say "step '$name' failed (exit $status)" >&2
    exit "$status"
  fi
  say "step '$name' done in $((SECONDS - started)) s"
}

if [[ -z ${FRESH_CHECK_IN_NAMESPACE:-} ]]; then
  [[ $(id -u) -eq 0 ]] || die "must run as root (debootstrap, mount and chroot need it); try: sudo make fresh-check"
  git -C "$repo" rev-parse --git-dir >/dev/null 2>&1 || die "$repo is not a git checkout"
  mkdir -p "$cache" "$debs" "$roots"
  exec 9>"$cache/lock"
  if ! flock -n 9; then
    say "waiting for another fresh check to finish"
    flock 9
  fi
  # Anything in roots/ is from a run that did not get to clean up after itself.
  for stale in "$roots"/*; do
    [[ -e $stale ]] || continue
    say "removing $stale, left by an earlier run"
    remove_root "$stale" || die "cannot remove $stale"
  done
  if ! command -v debootstrap >/dev/null; then
    say "installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
  fi
  # The lock (descriptor 9) stays held across the exec.
  export FRESH_CHECK_IN_NAMESPACE=1 FRESH_CHECK_WORKTREE=$worktree
  exec unshare --mount --propagation private "$0"
fi

set -m
root=""
cleanup() {
  local status=$? dir
  trap - EXIT INT TERM
  if [[ -n $step_pid ]]; then
    kill -- -"$step_pid" 2>/dev/null || true
    wait "$step_pid" 2>/dev/null || true
  fi
  if [[ -n $current_step ]]; then
    [[ $status -eq 0 ]] && status=1
    say "step '$current_step' interrupted (exit $status)" >&2
  fi
  # Under the lock everything in roots/ is this run's: the root, or a
  # debootstrap that did not finish.
  for dir in "$roots"/*; do
    [[ -e $dir ]] || continue
    if ! remove_root "$dir"; then
      say "could not remove $dir; the next run retries" >&2
      [[ $status -eq 0 ]] && status=1
    fi
  done
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

make_tarball() {
  local dir
  dir=$(mktemp -d "$roots/debootstrap.XXXXXX")
  # The root directory is the machine's /: users other than root must get in.
  chmod 755 "$dir"
  debootstrap --variant=minbase "$SUITE" "$dir" "$MIRROR"
  tar -C "$dir" --numeric-owner --xattrs -cpf "$tarball.new" .
  mv "$tarball.new" "$tarball"
  remove_root "$dir"
}
if [[ ! -s $tarball ]] || [[ -n $(find "$tarball" -mtime +"$CACHE_DAYS") ]]; then
  step "debootstrap" make_tarball
fi

root=$(mktemp -d "$roots/root.XXXXXX")

unpack_root() {
  tar -C "$root" --numeric-owner --xattrs -xpf "$tarball"
  chmod 755 "$root"
  # A machine installed from the Debian installer also has these two suites.
  cat >"$root/etc/apt/sources.list" <<EOF
deb $MIRROR $SUITE main
deb $MIRROR $SUITE-updates main
deb ${MIRROR%/debian}/debian-security $SUITE-security main
EOF
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # Packages may not start services in the host's name from inside a chroot.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"

  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
  mount --bind "$debs" "$root/var/cache/apt/archives"
}
step "unpack root" unpack_root

copy_checkout() {
  mkdir -p "$root$CHECKOUT"
  if [[ $worktree == 1 ]]; then
    say "copying the working tree of $repo"
    (
      cd "$repo"
      git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
          [[ -e $file || -L $file ]] && printf '%s\0' "$file"
        done |
        tar --null -T - -cf -
    ) | tar -C "$root$CHECKOUT" -xf -
  else
    say "copying HEAD ($(git -C "$repo" log -1 --format='%h %s'))"
    git -C "$repo" archive --format=tar HEAD | tar -C "$root$CHECKOUT" -xf -
  fi
}
step "copy checkout" copy_checkout

# As a root login on the new machine: no display, no settings of this host.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
    TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive /bin/bash -c "$1"
}

# The README's first line; the installer has fetched the package lists already.
step "install make" in_root "apt-get update && apt-get install -y make"
step "make test" in_root "cd $CHECKOUT && make test"
step "make run" in_root "cd $CHECKOUT && make run"
# Not merely a file: the sample's plasma has far more than a handful of colours.
read -r -d '' check_screenshot <<'EOF' || true
shot=CHECKOUT/build/screenshot.png
[[ -s $shot ]] || { echo "make run left no build/screenshot.png, or an empty one"; exit 1; }
colours=$(convert "$shot" -format %k info:) || exit 1
((colours > 16)) || { echo "build/screenshot.png has $colours colours: not the sample's picture"; exit 1; }
echo "build/screenshot.png: $(identify -format %wx%h "$shot"), $colours colours"
EOF
step "make run screenshot" in_root "${check_screenshot//CHECKOUT/$CHECKOUT}"

# An installed host, which must be HOST on PATH with its worker in
# ../libexec/fxhost, in a directory with only a copy of the sample, under
# Xvfb: it must load the shader and end on Esc.
read -r -d '' run_installed <<'EOF' || true
set -u
host=$(command -v fxhost) || { echo "fxhost is not on PATH"; exit 1; }
[[ $host == HOST ]] || { echo "fxhost on PATH is $host, not HOST"; exit 1; }
worker=$(dirname "$host")/../libexec/fxhost/fxhost-compiler
[[ -x $worker ]] || { echo "no $worker"; exit 1; }
dir=$(mktemp -d)
cp CHECKOUT/samples/main.fx "$dir/"
cd "$dir"
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
export DISPLAY=":$display"
"$host" >host.log 2>&1 &
pid=$!
sleep 3
status=0
xdotool key Escape
for ((i = 0; i < 50; i++)); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
  echo "$host did not end on Esc; killing it"
  kill -9 $pid
  status=1
fi
wait $pid
code=$?
kill $xvfb
wait $xvfb 2>/dev/null
cat host.log
[[ $status -eq 0 ]] || exit $status
grep -qx 'Load Shader.' host.log || { echo "$host did not print 'Load Shader.'"; exit 1; }
! grep -q '^Error' host.log || { echo "$host reported an error"; exit 1; }
[[ $code -eq 0 ]] || { echo "$host exited with code $code after Esc"; exit 1; }
cd / && rm -rf "$dir"
echo "$host loaded the shader and ended on Esc"
EOF
run_installed=${run_installed//CHECKOUT/$CHECKOUT}

# Every file but those in places that change by themselves, to compare the
# root before the package was installed with the root after its removal.
read -r -d '' list_files <<'EOF' || true
find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
  -o -path /root -o -path /var/cache -o -path /var/log -o -path /var/lib/apt \
  -o -path /var/lib/dpkg \) -prune -o -print | sort
EOF

read -r -d '' install_package <<'EOF' || true
LIST >/root/files.before
cd CHECKOUT
apt-get install -y "./build/fxhost_$(dpkg-parsechangelog -S Version)_$(dpkg --print-architecture).deb"
dpkg -L fxhost
EOF
install_package=${install_package//LIST/$list_files}

read -r -d '' remove_package <<'EOF' || true
apt-get remove -y fxhost
status=$(dpkg-query -W -f='${db:Status-Status}' fxhost 2>/dev/null || echo not-installed)
[[ $status == not-installed ]] || { echo "fxhost is still '$status' after apt remove"; exit 1; }
LIST >/root/files.after
if ! diff /root/files.before /root/files.after; then
  echo "the root differs from before the package was installed (above)"
  exit 1
fi
echo "apt remove fxhost left the root as it was"
EOF

step "make deb" in_root "cd $CHECKOUT && make deb"
step "apt install the package" in_root "${install_package//CHECKOUT/$CHECKOUT}"
step "installed package's fxhost" in_root "${run_installed//HOST//usr/bin/fxhost}"
step "apt remove the package" in_root "${remove_package//LIST/$list_files}"

step "make install" in_root "cd $CHECKOUT && make install"
step "installed fxhost" in_root "${run_installed//HOST//usr/local/bin/fxhost}"

say "all steps passed"
