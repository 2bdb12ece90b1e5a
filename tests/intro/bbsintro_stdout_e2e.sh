#!/bin/sh
# bbsintro with a standard output that nobody reads: its status is what it
# would have been and it shuts down as always (the frame statistics, written
# by the window's close, are there).
#   bbsintro_stdout_e2e.sh BBSINTRO broken-pipe  a pipe whose reader is gone; SIGINT in
#                                                the opening: status 255
#   bbsintro_stdout_e2e.sh BBSINTRO closed-error standard output closed, a picture that
#                                                runs off its file: status 100
#   bbsintro_stdout_e2e.sh BBSINTRO closed-escape standard output closed, under Xvfb,
#                                                Escape once the logo rests: status 0
#                                                (skipped, status 77, without Xvfb and xdotool)
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- stderr"; cat "$work/err"; exit 1; }
export SDL_AUDIODRIVER=dummy BBSINTRO_FRAME_STATS="$work/stats"

# wait_for PID SECONDS: waits for it to end; fails if it has not by then.
wait_for() {
  i=0
  while kill -0 "$1" 2>/dev/null && [ $i -lt $(($2 * 10)) ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$1" 2>/dev/null; then kill -KILL "$1"; fail "still running after $2 s"; fi
}

check() {
  [ "$status" -eq "$1" ] || fail "status $status, expected $1"
  [ -s "$work/stats" ] || fail "the shutdown did not run (no frame statistics)"
  [ -s "$work/err" ] && fail "unexpected stderr"
}

case $2 in
broken-pipe)
  export SDL_VIDEODRIVER=offscreen
  # The reader (true) is gone before the program writes its "^C".
  ( { "$bin" 2>"$work/err" & echo $! >"$work/pid"; wait $!; echo $? >"$work/status"; } | true ) &
  i=0
  while [ ! -s "$work/pid" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  pid=$(cat "$work/pid")
  sleep 2
  kill -INT "$pid"
  wait_for "$pid" 40
  wait
  status=$(cat "$work/status")
  check 255
  ;;
closed-error)
  export SDL_VIDEODRIVER=offscreen
  size=$(wc -c <"$bin")
  cp "$bin" "$work/damaged"
  # Bytes per line sit at offset 66 of the picture's header, 13107 bytes from the end.
  printf '\377\377' | dd of="$work/damaged" bs=1 seek=$((size - 13107 + 66)) conv=notrunc 2>/dev/null
  "$work/damaged" >&- 2>"$work/err" &
  pid=$!
  wait_for "$pid" 30
  wait "$pid"
  status=$?
  check 100
  ;;
closed-escape)
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "SKIP: needs Xvfb and xdotool"; exit 77; }
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
  i=0
  while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  export DISPLAY=:$(cat "$work/display") SDL_RENDER_DRIVER=software
  "$bin" >&- 2>"$work/err" &
  pid=$!
  # The logo comes to rest about 8 s into the run.
  sleep 10
  window=$(xdotool search --name '^bbsintro$' | head -1)
  [ -n "$window" ] || fail "no window"
  xdotool key --window "$window" Escape
  wait_for "$pid" 30
  wait "$pid"
  status=$?
  check 0
  ;;
*)
  echo "usage: $0 BBSINTRO broken-pipe|closed-error|closed-escape"; exit 2 ;;
esac
echo PASS
