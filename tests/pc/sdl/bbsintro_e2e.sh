#!/bin/sh
# End-to-end runs of the real bbsintro without a display server.
#   bbsintro_e2e.sh BBSINTRO break       SIGINT in the opening: "^C" within a frame, status 255
#   bbsintro_e2e.sh BBSINTRO no-display  no video driver, or no display and none asked
#                                        for: one line on stderr, status 1
#   bbsintro_e2e.sh BBSINTRO escape      under Xvfb, Escape once the logo rests: the
#                                        closing lines on stdout, status 0, the end
#                                        screen until a click (skipped, status 77,
#                                        without Xvfb and xdotool)
#   bbsintro_e2e.sh BBSINTRO escape-no-end-screen   the same with --no-end-screen
#   bbsintro_e2e.sh BBSINTRO arguments   --help and an unknown flag
set -u
bin=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err"; exit 1; }

case $2 in
break)
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin" >"$out" 2>"$err" &
  pid=$!
  sleep 2
  kill -INT "$pid"
  # The break acts within a frame even in the star spawn, which reads no
  # keys (it used to wait for the frame loop, 8 s into the run); 10 s is ample.
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "still running 10 s after SIGINT"; fi
  wait "$pid"
  status=$?
  [ "$status" -eq 255 ] || fail "status $status, expected 255"
  grep -qxF '^C' "$out" || fail 'no "^C" line on stdout'
  ;;
no-display)
  SDL_VIDEODRIVER=nonexistent "$bin" >"$out" 2>"$err"
  status=$?
  [ "$status" -eq 1 ] || fail "status $status, expected 1"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "expected one line on stderr"
  grep -q '^bbsintro: cannot open a window: ' "$err" || fail "wrong error line"
  [ -s "$out" ] && fail "unexpected stdout"
  # No display and no driver asked for: SDL's invisible drivers are not taken.
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 20 "$bin" >"$out" 2>"$err"
  status=$?
  [ "$status" -eq 1 ] || fail "no display: status $status, expected 1"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "no display: expected one line on stderr"
  grep -q '^bbsintro: cannot open a window: there is no display' "$err" || fail "no display: wrong error line"
  ;;
escape|escape-no-end-screen)
  # Under Xvfb: Escape once the logo rests. The window opens at the largest
  # size the screen takes; after the closing lines it stays until a click
  # (with --no-end-screen it closes at once).
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "SKIP: needs Xvfb and xdotool"; exit 77; }
  if [ "$2" = escape ]; then screen=1400x1100 size=1280x960 flag=""; else screen=800x600 size=640x480 flag=--no-end-screen; fi
  fd=$(mktemp)
  Xvfb -displayfd 3 -screen 0 ${screen}x24 -nolisten tcp 3>"$fd" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -f "$out" "$err" "$fd"' EXIT
  i=0
  while [ ! -s "$fd" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  export DISPLAY=:$(cat "$fd")
  SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy "$bin" $flag >"$out" 2>"$err" &
  pid=$!
  # The logo comes to rest about 8 s into the run.
  sleep 10
  window=$(xdotool search --name '^bbsintro$' | head -1)
  [ -n "$window" ] || fail "no window"
  xdotool getwindowgeometry "$window" | grep -q "Geometry: $size\$" || fail "window not $size"
  xdotool key --window "$window" Escape
  # The closing lines come after the exit animation, some 7 s later.
  i=0
  while [ "$(grep -c . "$out")" -lt 3 ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  [ "$(grep -c . "$out")" -eq 3 ] || fail "no closing lines 30 s after Escape"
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
  [ "$status" -eq 0 ] || fail "status $status, expected 0"
  # An empty line, then the three closing lines.
  [ "$(wc -l <"$out")" -eq 4 ] || fail "expected four lines on stdout"
  [ -z "$(head -1 "$out")" ] || fail "the first line is not empty"
  [ "$(sed -n '2,4p' "$out" | grep -c .)" -eq 3 ] || fail "empty closing line"
  [ -s "$err" ] && fail "unexpected stderr"
  ;;
arguments)
  "$bin" --help >"$out" 2>"$err"
  [ $? -eq 0 ] && grep -q '^usage: bbsintro' "$out" && [ ! -s "$err" ] || fail "--help: usage on stdout, status 0"
  SDL_VIDEODRIVER=offscreen "$bin" --no-such-flag >"$out" 2>"$err"
  [ $? -eq 2 ] && grep -q 'unknown argument --no-such-flag' "$err" && [ ! -s "$out" ] || fail "an unknown flag: status 2"
  ;;
*)
  echo "usage: $0 BBSINTRO break|no-display|escape|escape-no-end-screen|arguments"; exit 2 ;;
esac
echo "PASS"
