#!/bin/sh
# End-to-end runs of the real bbsintro on SDL's offscreen video driver.
#   bbsintro_e2e.sh BBSINTRO
# 1. The binary as built reads its appended picture and runs into the frame
#    loop; SIGINT there ends it with "^C" and status 255, no run-time error.
# 2. A copy whose picture says 65535 bytes a line runs off the end of its
#    file: "Runtime error 100 at ...", status 100, within the opening.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

# run PROGRAM SECONDS: runs it, sends SIGINT after SECONDS unless it ended; sets $status.
run() {
  "$1" >"$work/out" 2>"$work/err" &
  pid=$!
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt $(($2 * 10)) ]; do sleep 0.1; i=$((i + 1)); done
  kill -INT "$pid" 2>/dev/null
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "$1 still running 30 s after SIGINT"; fi
  wait "$pid"
  status=$?
}

run "$bin" 11
[ "$status" -eq 255 ] || fail "status $status, expected 255"
grep -q 'Runtime error' "$work/out" && fail "run-time error with the built picture"
grep -qxF '^C' "$work/out" || fail 'no "^C" line'

size=$(wc -c <"$bin")
cp "$bin" "$work/damaged"
# Bytes per line sit at offset 66 of the picture's header, 13107 bytes from the end.
printf '\377\377' | dd of="$work/damaged" bs=1 seek=$((size - 13107 + 66)) conv=notrunc 2>/dev/null
run "$work/damaged" 8
[ "$status" -eq 100 ] || fail "damaged picture: status $status, expected 100"
grep -q '^Runtime error 100 at [0-9A-F]\{4\}:[0-9A-F]\{4\}\.' "$work/out" || fail "no run-time error report"
echo PASS
