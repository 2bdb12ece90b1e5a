#!/bin/sh
# End-to-end runs of the real bbsintro without a display server.
#   bbsintro_e2e.sh BBSINTRO break       SIGINT in the opening: "^C" once the frame loop reads keys, status 255
#   bbsintro_e2e.sh BBSINTRO no-display  no video driver: one line on stderr, status 1
#   bbsintro_e2e.sh BBSINTRO escape      under Xvfb, Escape once the logo rests: the
#                                        closing lines on stdout, status 0 (skipped,
#                                        status 77, without Xvfb and xdotool)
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
  # The frame loop starts about 8 s into the run; give it ample time.
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 400 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "still running 40 s after SIGINT"; fi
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
  ;;
escape)
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "SKIP: needs Xvfb and xdotool"; exit 77; }
  fd=$(mktemp)
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$fd" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -f "$out" "$err" "$fd"' EXIT
  i=0
  while [ ! -s "$fd" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  export DISPLAY=:$(cat "$fd")
  SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy "$bin" >"$out" 2>"$err" &
  pid=$!
  # The logo comes to rest about 8 s into the run.
  sleep 10
  window=$(xdotool search --name '^bbsintro$' | head -1)
  [ -n "$window" ] || fail "no window"
  xdotool key --window "$window" Escape
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "still running 30 s after Escape"; fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "status $status, expected 0"
  # An empty line, then the three closing lines.
  [ "$(wc -l <"$out")" -eq 4 ] || fail "expected four lines on stdout"
  [ -z "$(head -1 "$out")" ] || fail "the first line is not empty"
  [ "$(sed -n '2,4p' "$out" | grep -c .)" -eq 3 ] || fail "empty closing line"
  [ -s "$err" ] && fail "unexpected stderr"
  ;;
*)
  echo "usage: $0 BBSINTRO break|no-display|escape"; exit 2 ;;
esac
echo "PASS"
