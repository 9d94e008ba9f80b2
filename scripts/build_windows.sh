#!/usr/bin/env bash
# Cross-compiles the host for 64-bit Windows into build-windows/fxhost.exe.
# Needs Debian's g++-mingw-w64-x86-64; exits 2 without it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${FXHOST_WINDOWS_BUILD_DIR:-$root/build-windows}"

if ! command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
  echo "mingw-w64 not installed (apt-get install g++-mingw-w64-x86-64)" >&2
  exit 2
fi

cmake -S "$root/windows" -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
