#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format-check: clang-format is not installed (apt-get install clang-format)" >&2; exit 2; }
unformatted=()
while IFS= read -r file; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files '*.cpp' '*.h')
if [[ ${#unformatted[@]} -gt 0 ]]; then
  echo "format-check: ${#unformatted[@]} file(s) differ from .clang-format; run clang-format -i on:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format-check: every C++ file follows .clang-format"
