#!/bin/sh
# Builds the compiler fuzz target (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time, seeded with the
# bench and sample shaders and, when given, directories of more seeds; prints
# how many inputs ran and what it found.
#   bench/fuzz/run_fuzz.sh [seconds] [jobs] [seed-dir...]
# A seed directory's *.shader_test files give one seed per [pixel shader]
# section; its *.hlsl, *.fx and *.fxh files, in subdirectories too, are seeds
# as they are. Inputs that crash, leak or time out land in build/fuzz/artifacts/.
set -eu

seconds=${1:-60}
jobs=${2:-4}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out/artifacts" "$out/corpus" "$out/seeds"
cp "$root"/samples/*.fx "$root"/bench/shaders/*.fx "$out/seeds/"

# The seed directories' shaders, one file each, in a directory removed at the end.
extra=$(mktemp -d)
trap 'rm -rf "$extra"' EXIT
for dir in "$@"; do
    find "$dir" -name '*.shader_test' -type f | while IFS= read -r file; do
        awk -v prefix="$extra/$(basename "$file" .shader_test)" '
            /^%/ { next }
            /^\[/ {
                if (name) close(name)
                name = $0 ~ /^\[pixel shader/ ? prefix "-" ++n ".fx" : ""
                next
            }
            name { print > name }' "$file"
    done
    find "$dir" -type f \( -name '*.hlsl' -o -name '*.fx' -o -name '*.fxh' \) |
        while IFS= read -r file; do
            cp "$file" "$extra/$(printf '%s' "${file#"$dir"}" | tr '/ ' '__')"
        done
done
echo "seeds: $(find "$extra" -type f | wc -l) from the seed directories"

sources=$(find "$root/compiler" -name '*.cpp' -not -path '*/tests/*' -not -path '*/tools/*')
if [ ! -x "$out/fuzz_compile" ] || [ -n "$(find "$root/compiler" "$root/bench/fuzz" \
        -newer "$out/fuzz_compile" \( -name '*.cpp' -o -name '*.h' \))" ]; then
    echo "building $out/fuzz_compile"
    # shellcheck disable=SC2086
    clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined \
        -fno-sanitize-recover=undefined -I"$root/compiler" \
        "$root/bench/fuzz/fuzz_compile.cpp" $sources -o "$out/fuzz_compile"
fi

# Fuzzing runs in a scratch directory: #include lines read files relative to it.
cd "$out"
log="$out/fuzz.log"
./fuzz_compile -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=1 \
    -ignore_timeouts=1 -ignore_ooms=1 -timeout=5 -rss_limit_mb=4096 \
    -dict="$root/bench/fuzz/hlsl.dict" -artifact_prefix="$out/artifacts/" \
    "$out/corpus" "$root/bench/fuzz/corpus" "$out/seeds" "$extra" >"$log" 2>&1 || true

runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
echo "inputs run: ${runs:-0} in ${seconds} s with ${jobs} jobs (log: $log)"
echo "crashes: $(ls "$out/artifacts" | grep -c '^crash-' || true)," \
     "leaks: $(ls "$out/artifacts" | grep -c '^leak-' || true)," \
     "timeouts: $(ls "$out/artifacts" | grep -c '^timeout-' || true)," \
     "out of memory: $(ls "$out/artifacts" | grep -c '^oom-' || true)" \
     "(all runs so far, in $out/artifacts)"
