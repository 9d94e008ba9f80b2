#!/bin/sh
# Builds the compiler fuzz target (libFuzzer + AddressSanitizer) and runs it for
# a bounded time; prints how many inputs ran and what it found.
#   bench/fuzz/run_fuzz.sh [seconds] [jobs]
# Inputs that crash or time out land in build/fuzz/artifacts/. Crashes inside
# glslang are contained by the compile worker in the host; crashes in our own
# code are bugs.
set -eu

seconds=${1:-60}
jobs=${2:-4}
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out/artifacts" "$out/corpus"

core=$(ls "$root"/platform/d3dx9/*.cpp | grep -v -e /d3dx_compile.cpp -e /compile_client.cpp)
lib=/usr/lib/x86_64-linux-gnu
if [ ! -x "$out/fuzz_compile" ] || [ -n "$(find "$root/platform/d3dx9" "$root/bench/fuzz" \
        -newer "$out/fuzz_compile" -name '*.cpp' -o -newer "$out/fuzz_compile" -name '*.h')" ]; then
    echo "building $out/fuzz_compile"
    # NOTE: Debian's glslang headers hide the HLSL parts unless ENABLE_HLSL is set.
    # glslang is built without RTTI; code deriving from its classes must match.
    clang++ -std=c++17 -g -O1 -fno-rtti -fsanitize=fuzzer,address -DENABLE_HLSL=1 \
        -I"$root/platform" -I"$root/platform/include" \
        "$root/bench/fuzz/fuzz_compile.cpp" $core \
        "$lib/libSPIRV.a" "$lib/libglslang.a" "$lib/libMachineIndependent.a" \
        "$lib/libOGLCompiler.a" "$lib/libOSDependent.a" "$lib/libGenericCodeGen.a" \
        -lSPIRV-Tools-opt -lSPIRV-Tools "$lib/libglslang-default-resource-limits.a" \
        -lspirv-cross-c-shared -lpthread \
        -o "$out/fuzz_compile"
fi

# Fuzzing runs in a scratch directory: #include lines read files relative to it.
cd "$out"
log="$out/fuzz.log"
# glslang keeps process-wide tables until exit: leak reports would be its, not ours.
ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} \
    ./fuzz_compile -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=1 \
    -ignore_timeouts=1 -ignore_ooms=1 -timeout=10 -rss_limit_mb=4096 \
    -dict="$root/bench/fuzz/hlsl.dict" -artifact_prefix="$out/artifacts/" \
    "$out/corpus" "$root/bench/fuzz/corpus" >"$log" 2>&1 || true

runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
echo "inputs run: ${runs:-0} in ${seconds} s with ${jobs} jobs (log: $log)"
echo "crashes: $(ls "$out/artifacts" | grep -c '^crash-' || true)," \
     "timeouts: $(ls "$out/artifacts" | grep -c '^timeout-' || true)," \
     "out of memory: $(ls "$out/artifacts" | grep -c '^oom-' || true)" \
     "(all runs so far, in $out/artifacts)"
