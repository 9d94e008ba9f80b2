#!/usr/bin/env bash
# Runs the Windows build of the host under Wine on a private X display:
#   1. a gradient shader must reach the window and print only "Load Shader.";
#   2. a shader with a syntax error must be reported, then "Error : Pshader"
#      every frame;
#   3. after the error is fixed, F5 must bring the gradient back.
# Esc must end every run with exit code 0. Exits 77 (skipped) without Wine or
# mingw-w64.
set -uo pipefail

readonly SKIPPED=77
readonly FRAME_WIDTH=800 FRAME_HEIGHT=600
readonly WAIT_SECONDS=30
readonly EXPECTED_BLUE=64 # round(255 * 0.25)

root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir="${FXHOST_WINDOWS_BUILD_DIR:-$root/build-windows}"
host_exe="$build_dir/fxhost.exe"

skip() {
  echo "wine smoke test skipped: $1"
  exit "$SKIPPED"
}

fail() {
  echo "FAIL: $*"
  exit 1
}

# Debian's wine64 package holds the 64-bit loader; the `wine` wrapper picks it.
[[ -x /usr/lib/wine/wine64 ]] || command -v wine64 >/dev/null 2>&1 || skip "wine64 not installed"
command -v wine >/dev/null 2>&1 || skip "wine64 not installed (no wine command)"
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || skip "mingw-w64 not installed"
for tool in Xvfb xdotool import identify; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/install_dependencies.sh installs it)"
done

FXHOST_WINDOWS_BUILD_DIR="$build_dir" "$root/scripts/build_windows.sh" >/dev/null ||
  fail "the Windows build failed (run scripts/build_windows.sh to see why)"

export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: their install dialogs would wait for a click.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

work_dir=$(mktemp -d)
xvfb_pid=""

clean_up() {
  timeout 10 wineserver -k >/dev/null 2>&1
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work_dir"
}
trap clean_up EXIT

# Polls COMMAND until it succeeds or WAIT_SECONDS pass.
wait_for() {
  local deadline=$((SECONDS + WAIT_SECONDS))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

start_display() {
  local display_file="$work_dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" \
    >"$work_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for grep -qs . "$display_file" || fail "Xvfb did not start: $(cat "$work_dir/xvfb.log")"
  export DISPLAY=":$(head -n1 "$display_file")"
}

prepare_prefix() {
  # A wineserver left over from another display would serve this prefix.
  timeout 10 wineserver -k >/dev/null 2>&1
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    timeout 180 wineboot -i >"$work_dir/wineboot.log" 2>&1 ||
      fail "wineboot -i failed: $(tail -n 5 "$work_dir/wineboot.log")"
  fi
  timeout 120 wineserver -w || fail "wineserver did not settle after wineboot"
}

host_pid=""
host_window=""

find_host_window() {
  host_window=$(xdotool search --name '^test$' 2>/dev/null | head -n1)
  [[ -n "$host_window" ]]
}

# Starts the host in DIR with its standard output in DIR/stdout.txt.
start_host() {
  local dir=$1
  (cd "$dir" && exec timeout -k 5 120 wine "$host_exe" >stdout.txt 2>stderr.txt) &
  host_pid=$!
  wait_for find_host_window || fail "no window named \"test\" appeared; stderr: $(tail -n 5 "$dir/stderr.txt")"
}

# Sends Esc to the host window and checks that the host ends with exit code 0.
quit_host_with_escape() {
  xdotool key --window "$host_window" Escape 2>/dev/null
  local deadline=$((SECONDS + WAIT_SECONDS))
  while kill -0 "$host_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the host did not quit after Esc"
    sleep 0.2
  done
  local status=0
  wait "$host_pid" || status=$?
  [[ $status -eq 0 ]] || fail "the host exited with $status after Esc, expected 0"
}

# The C runtime writes text mode: CRLF line ends, compared here as LF.
stdout_of() {
  tr -d '\r' <"$1/stdout.txt"
}

write_shader() {
  local dir=$1 scene_body=$2
  cat >"$dir/main.fx" <<EOF
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { $scene_body }
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.25, 1); }
EOF
}

# The back buffer (FRAME_WIDTH x FRAME_HEIGHT) holds u = (x + 0.5) / FRAME_WIDTH
# per pixel and is stretched onto the smaller client area on Present, so client
# pixel x shows u = (x + 0.5) / client width; likewise for v.
gradient_mismatches() {
  local shot=$1 width height
  read -r width height < <(identify -format '%w %h\n' "$shot")
  if ((width < FRAME_WIDTH / 2 || width > FRAME_WIDTH || height < FRAME_HEIGHT / 2 || height > FRAME_HEIGHT)); then
    echo "client area ${width}x${height} is not a window of ${FRAME_WIDTH}x${FRAME_HEIGHT}"
    return
  fi
  local points=() format="" x y
  for x in 0 $((width / 4)) $((width / 2)) $((width * 3 / 4)) $((width - 1)); do
    for y in 0 $((height / 3)) $((height * 2 / 3)) $((height - 1)); do
      points+=("$x,$y")
      format+="%[fx:round(255*p{$x,$y}.r)] %[fx:round(255*p{$x,$y}.g)] %[fx:round(255*p{$x,$y}.b)]\n"
    done
  done
  local index=0 red green blue
  while read -r red green blue; do
    IFS=, read -r x y <<<"${points[index]}"
    local expected_red=$(((255 * (2 * x + 1) + width) / (2 * width)))
    local expected_green=$(((255 * (2 * y + 1) + height) / (2 * height)))
    if ((red - expected_red > 2 || expected_red - red > 2 ||
         green - expected_green > 2 || expected_green - green > 2 ||
         blue - EXPECTED_BLUE > 2 || EXPECTED_BLUE - blue > 2)); then
      echo "pixel ($x,$y) of ${width}x${height}: ($red,$green,$blue), expected ($expected_red,$expected_green,$EXPECTED_BLUE) +-2"
    fi
    index=$((index + 1))
  done < <(identify -format "$format" "$shot")
}

screenshot_matches_gradient() {
  import -window "$host_window" "$work_dir/gradient.png" 2>/dev/null || return 1
  mismatches=$(gradient_mismatches "$work_dir/gradient.png" | head -n 5)
  [[ -z "$mismatches" ]]
}

readonly GRADIENT_SCENE="return float4(uv, 0.25, 1);"
readonly BROKEN_SCENE="return float4(uv, 0.25, 1)"

# Frames reach the window a little after the shaders load.
expect_gradient_in_window() {
  mismatches="no screenshot taken"
  wait_for screenshot_matches_gradient || fail "the window does not show the gradient: $mismatches"
}

test_gradient_shader() {
  local dir="$work_dir/gradient"
  mkdir -p "$dir"
  write_shader "$dir" "$GRADIENT_SCENE"
  start_host "$dir"
  expect_gradient_in_window
  quit_host_with_escape
  [[ "$(stdout_of "$dir"; echo .)" == $'Load Shader.\n.' ]] ||
    fail "stdout was \"$(stdout_of "$dir")\", expected exactly \"Load Shader.\""
  echo "PASS: gradient shader: window shows the UV gradient, stdout is \"Load Shader.\", Esc exits 0"
}

test_syntax_error() {
  local dir="$work_dir/syntax_error"
  mkdir -p "$dir"
  write_shader "$dir" "$BROKEN_SCENE"
  start_host "$dir"
  # The main loop prints one line per frame while the scene shader is missing.
  wait_for grep -qs '^Error : Pshader' "$dir/stdout.txt" ||
    fail "no \"Error : Pshader\" line; stdout: $(stdout_of "$dir" | head -n 3)"
  quit_host_with_escape
  local first_line
  first_line=$(stdout_of "$dir" | head -n1)
  [[ "$first_line" == "Error : "* && "$first_line" != "Error : Pshader" ]] ||
    fail "the first line should carry the compiler's message, got \"$first_line\""
  stdout_of "$dir" | tail -n +2 | grep -qx 'Error : Pshader' ||
    fail "no \"Error : Pshader\" line after the compiler's message"
  ! stdout_of "$dir" | grep -q 'Load Shader' || fail "\"Load Shader.\" printed for a broken shader"
  echo "PASS: syntax error: first line \"$first_line\", then \"Error : Pshader\" per frame, Esc exits 0"
}

# NOTE: Wine takes the async key state from X key events, synthetic ones
# included, so a key sent to the window reaches GetAsyncKeyState.
test_reload_after_fix() {
  local dir="$work_dir/reload"
  mkdir -p "$dir"
  write_shader "$dir" "$BROKEN_SCENE"
  start_host "$dir"
  wait_for grep -qs '^Error : Pshader' "$dir/stdout.txt" || fail "no \"Error : Pshader\" line before the fix"
  write_shader "$dir" "$GRADIENT_SCENE"
  xdotool key --window "$host_window" F5 2>/dev/null
  expect_gradient_in_window
  quit_host_with_escape
  local last_line
  last_line=$(stdout_of "$dir" | tail -n1)
  [[ "$last_line" == "Load Shader." ]] ||
    fail "the last line after F5 should be \"Load Shader.\", got \"$last_line\""
  echo "PASS: reload: after the fix F5 loads the shaders and the gradient returns, Esc exits 0"
}

start_display
prepare_prefix
test_gradient_shader
test_syntax_error
test_reload_after_fix
echo "wine_smoke_test: 3 passed, 0 failed"
