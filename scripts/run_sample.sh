#!/usr/bin/env bash
# Starts the host on the shipped sample. Without a display it runs the host on
# a virtual one for a few seconds and saves a screenshot instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host="$root/build/fxhost"
cd "$root/samples"

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$host"
fi

echo "No display: running the host on a virtual X display for a few seconds."
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$display"

"$host" &
host_pid=$!
sleep 4
screenshot="$root/build/screenshot.png"
xwd -root -silent | convert xwd:- -crop 800x600+0+0 "$screenshot"
xdotool search --name '^test$' key Escape 2>/dev/null || xdotool key Escape
status=0
wait $host_pid || status=$?
echo "Host exited with code $status. Screenshot: $screenshot"
exit $status
