#!/usr/bin/env bash
# Installs the Debian packages the host, its tests and its tools need.
# Prints the apt-get line instead when not run as root.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  libx11-dev libxcb1-dev libxau-dev libxi-dev libxss-dev libxext-dev libsystemd-dev
  libgl-dev libopengl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libgtest-dev libpng-dev
  xvfb xdotool x11-utils x11-apps imagemagick groff-base
  dbus-daemon xdg-desktop-portal
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

line="apt-get install -y ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Install them as root with:" >&2
  echo "  sudo apt-get update && sudo $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
