#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools: a copy of the source tree
# in build/deb/fxhost-VERSION, dpkg-buildpackage (debhelper, see debian/)
# there, the results moved to build/, and lintian over them; a lintian error
# fails the build. As root it installs what the build needs (dpkg-dev,
# lintian and debian/control's Build-Depends); otherwise it prints the
# apt-get line.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build
work=$out/deb

as_root() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages for the package build. Install them as root with:" >&2
    echo "  sudo $*" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive "$@"
}

missing=()
for tool in dpkg-buildpackage:dpkg-dev lintian:lintian; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  as_root apt-get update -qq
  as_root apt-get install -y -qq "${missing[@]}"
fi
if ! (cd "$root" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  (cd "$root" && as_root apt-get build-dep -y -qq ./)
fi

version=$(cd "$root" && dpkg-parsechangelog -S Version)
source_dir=$work/fxhost-$version
rm -rf "$work"
mkdir -p "$source_dir"
# The tree as it is, without what builds leave in it.
tar -C "$root" --exclude=./.git --exclude='./build' --exclude='./build-*' \
  --exclude='./obj-*' --exclude=./debian/fxhost --exclude=./debian/.debhelper \
  --exclude='./debian/*.substvars' --exclude=./debian/files -cf - . |
  tar -C "$source_dir" -xf -

echo "Building fxhost $version in $source_dir"
(cd "$source_dir" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc >"$work/build.log" 2>&1) || {
  tail -n 40 "$work/build.log" >&2
  echo "dpkg-buildpackage failed; the whole log is $work/build.log" >&2
  exit 1
}
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
for file in "$work"/fxhost*_"$version"*; do
  [[ -f $file ]] && mv "$file" "$out/"
done
changes=$out/fxhost_${version}_${arch}.changes
echo "lintian $changes"
lintian --fail-on error --info "$changes"
echo "Built $out/fxhost_${version}_${arch}.deb"
