#!/usr/bin/env bash
# Starts the host COUNT times (500), PARALLEL at a time (6), against one
# virtual X server kept under load by CHURN clients (2) that open and close
# connections as fast as they can (fxbench-x-churn), and counts the start-ups
# that failed: a host that ended before printing "Load Shader.", or did not
# print it within 30 s. A host that loaded is ended with SIGTERM. Prints each
# failure's output, the share of the churn's own XOpenDisplay calls that
# failed meanwhile, and one summary line; exits 1 when any start-up failed.
#
#   bench/startup_loop.sh [BUILD_DIR] [COUNT] [PARALLEL] [CHURN]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
count=${2:-500}
parallel=${3:-6}
churn=${4:-2}
host=$build/fxhost
[[ -x $host ]] || { echo "no $host; build first" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (scripts/install_dependencies.sh)" >&2; exit 2; }

work=$(mktemp -d)
xvfb=""
churners=()
cleanup() {
  for pid in "${churners[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$(dirname "$0")/../samples/main.fx" "$work/"

fifo=$work/display
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
export DISPLAY=":$display" HOST=$host WORK=$work

# One start-up: "ok", or "failed N" followed by what the host printed.
start_one() {
  local run=$1 log=$WORK/$1.log pid tries
  # Line-buffered, so the load line shows while the host runs.
  (cd "$WORK" && exec stdbuf -oL "$HOST") >"$log" 2>&1 &
  pid=$!
  for ((tries = 0; tries < 600; tries++)); do
    grep -qsx 'Load Shader.' "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if grep -qsx 'Load Shader.' "$log"; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    echo ok
  else
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "failed $run"
    sed 's/^/  /' "$log"
  fi
  rm -f "$log"
}
export -f start_one

for ((i = 0; i < churn; i++)); do
  "$build/fxbench-x-churn" >"$work/churn$i.txt" &
  churners+=($!)
done

started=$SECONDS
results=$(seq 1 "$count" | xargs -P "$parallel" -I{} bash -c 'start_one {}')
for pid in "${churners[@]}"; do
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || echo "fxbench-x-churn $pid ended by itself (status $?)"
done
churners=()
for ((i = 0; i < churn; i++)); do cat "$work/churn$i.txt"; done
failed=$(grep -c '^failed' <<<"$results" || true)
grep -v '^ok$' <<<"$results" || true
echo "startup loop: $count start-ups, $parallel at a time, $churn churning clients, on $DISPLAY: $((count - failed)) loaded, $failed failed ($((SECONDS - started)) s)"
[[ $failed -eq 0 ]]
