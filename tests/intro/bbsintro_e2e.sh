#!/bin/sh
# End-to-end runs of the real bbsintro, one case a run:
#   bbsintro_e2e.sh BBSINTRO CASE
# The cases (the table is tests/intro/CMakeLists.txt's):
#   break             SIGINT in the opening: "^C" within a frame, status 255, no
#                     run-time error (the appended picture reads as built)
#   damaged-picture   a copy whose picture says 65535 bytes a line runs off the end of
#                     its file: "Runtime error 100 at SSSS:OOOO." on stdout, status 100
#   no-display        no video driver, or no display and none asked for: one line on
#                     stderr, status 1
#   arguments         --help, and an unknown flag (status 2)
#   broken-pipe       stdout a pipe whose reader is gone, SIGINT in the opening: status
#                     255, and the shutdown runs as always (the frame statistics)
#   closed-error      stdout closed, the damaged picture: status 100, the shutdown runs
#   escape            under Xvfb, Escape once the logo rests: the closing lines on
#                     stdout, status 0; the window opens at the largest size the screen
#                     takes and the end screen stays until a click
#   escape-no-end-screen   the same with --no-end-screen on a smaller screen: the window
#                     closes with the closing lines
#   closed-escape     stdout closed, under Xvfb, Escape once the logo rests: status 0,
#                     the shutdown runs
# The cases under Xvfb are skipped (status 77) without Xvfb and xdotool.
set -u
bin=$1
case_name=$2
work=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
: >"$work/out"
: >"$work/err"
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }
export SDL_AUDIODRIVER=dummy BBSINTRO_FRAME_STATS="$work/stats"

# wait_for PID SECONDS: waits for it to end; fails if it has not by then.
wait_for() {
  i=0
  while kill -0 "$1" 2>/dev/null && [ $i -lt $(($2 * 10)) ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$1" 2>/dev/null; then kill -KILL "$1"; fail "still running after $2 s"; fi
}

# damaged: a copy of the program whose picture says 65535 bytes a line (at
# offset 66 of the picture's header, 13107 bytes from the end).
damaged() {
  size=$(wc -c <"$bin")
  cp "$bin" "$work/damaged"
  printf '\377\377' | dd of="$work/damaged" bs=1 seek=$((size - 13107 + 66)) conv=notrunc 2>/dev/null
}

# xvfb WxH: an X server of that size for the rest of the run, as DISPLAY.
xvfb() {
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "SKIP: needs Xvfb and xdotool"; exit 77; }
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  i=0
  while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  export DISPLAY=:$(cat "$work/display") SDL_RENDER_DRIVER=software
}

# escape_at_rest PID [WxH]: Escape into the program's window once the logo rests
# (about 8 s into the run), after checking the window's size.
escape_at_rest() {
  sleep 10
  window=$(xdotool search --name '^bbsintro$' | head -1)
  [ -n "$window" ] || fail "no window"
  if [ -n "${2:-}" ]; then
    xdotool getwindowgeometry "$window" | grep -q "Geometry: $2\$" || fail "window not $2"
  fi
  xdotool key --window "$window" Escape
}

# The shutdown ran (the window's close writes the frame statistics), and
# nothing came on stderr.
shut_down() {
  [ -s "$work/stats" ] || fail "the shutdown did not run (no frame statistics)"
  [ -s "$work/err" ] && fail "unexpected stderr"
}

expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1"; }

case $case_name in
break)
  SDL_VIDEODRIVER=offscreen "$bin" >"$work/out" 2>"$work/err" &
  pid=$!
  sleep 2
  kill -INT "$pid"
  # The break acts within a frame, even in the star spawn, which reads no keys.
  wait_for "$pid" 10
  wait "$pid"
  status=$?
  expect_status 255
  grep -qxF '^C' "$work/out" || fail 'no "^C" line on stdout'
  grep -q 'Runtime error' "$work/out" && fail "run-time error with the built picture"
  ;;
damaged-picture)
  damaged
  SDL_VIDEODRIVER=offscreen "$work/damaged" >"$work/out" 2>"$work/err" &
  pid=$!
  wait_for "$pid" 30
  wait "$pid"
  status=$?
  expect_status 100
  grep -q '^Runtime error 100 at [0-9A-F]\{4\}:[0-9A-F]\{4\}\.' "$work/out" || fail "no run-time error report"
  ;;
no-display)
  SDL_VIDEODRIVER=nonexistent "$bin" >"$work/out" 2>"$work/err"
  status=$?
  expect_status 1
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "expected one line on stderr"
  grep -q '^bbsintro: cannot open a window: ' "$work/err" || fail "wrong error line"
  [ -s "$work/out" ] && fail "unexpected stdout"
  # No display and no driver asked for: SDL's invisible drivers are not taken.
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 20 "$bin" >"$work/out" 2>"$work/err"
  status=$?
  expect_status 1
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "no display: expected one line on stderr"
  grep -q '^bbsintro: cannot open a window: there is no display' "$work/err" || fail "no display: wrong error line"
  ;;
arguments)
  "$bin" --help >"$work/out" 2>"$work/err"
  [ $? -eq 0 ] && grep -q '^usage: bbsintro' "$work/out" && [ ! -s "$work/err" ] || fail "--help: usage on stdout, status 0"
  SDL_VIDEODRIVER=offscreen "$bin" --no-such-flag >"$work/out" 2>"$work/err"
  [ $? -eq 2 ] && grep -q 'unknown argument --no-such-flag' "$work/err" && [ ! -s "$work/out" ] || fail "an unknown flag: status 2"
  ;;
broken-pipe)
  # The reader (true) is gone before the program writes its "^C".
  ( { SDL_VIDEODRIVER=offscreen "$bin" 2>"$work/err" & echo $! >"$work/pid"; wait $!; echo $? >"$work/status"; } | true ) &
  i=0
  while [ ! -s "$work/pid" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  pid=$(cat "$work/pid")
  sleep 2
  kill -INT "$pid"
  wait_for "$pid" 40
  wait
  status=$(cat "$work/status")
  expect_status 255
  shut_down
  ;;
closed-error)
  damaged
  SDL_VIDEODRIVER=offscreen "$work/damaged" >&- 2>"$work/err" &
  pid=$!
  wait_for "$pid" 30
  wait "$pid"
  status=$?
  expect_status 100
  shut_down
  ;;
escape|escape-no-end-screen)
  if [ "$case_name" = escape ]; then screen=1400x1100 size=1280x960 flag=""; else screen=800x600 size=640x480 flag=--no-end-screen; fi
  xvfb $screen
  "$bin" $flag >"$work/out" 2>"$work/err" &
  pid=$!
  escape_at_rest "$pid" $size
  # The closing lines come after the exit animation, some 7 s later.
  i=0
  while [ "$(grep -c . "$work/out")" -lt 3 ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  [ "$(grep -c . "$work/out")" -eq 3 ] || fail "no closing lines 30 s after Escape"
  if [ -z "$flag" ]; then
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the window closed with the closing lines"
    xdotool mousemove --window "$window" 100 100 click 1
  fi
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 30 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "still running 3 s after the end screen should have gone"; fi
  wait "$pid"
  status=$?
  expect_status 0
  # An empty line, then the three closing lines.
  [ "$(wc -l <"$work/out")" -eq 4 ] || fail "expected four lines on stdout"
  [ -z "$(head -1 "$work/out")" ] || fail "the first line is not empty"
  [ "$(sed -n '2,4p' "$work/out" | grep -c .)" -eq 3 ] || fail "empty closing line"
  [ -s "$work/err" ] && fail "unexpected stderr"
  ;;
closed-escape)
  xvfb 800x600
  "$bin" >&- 2>"$work/err" &
  pid=$!
  escape_at_rest "$pid"
  wait_for "$pid" 30
  wait "$pid"
  status=$?
  expect_status 0
  shut_down
  ;;
*)
  echo "usage: $0 BBSINTRO break|damaged-picture|no-display|arguments|broken-pipe|closed-error|escape|escape-no-end-screen|closed-escape"
  exit 2
  ;;
esac
echo PASS
