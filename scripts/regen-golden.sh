#!/bin/sh
# Golden runs of bbsintro on the headless machine.
#
#   scripts/regen-golden.sh [RENDER]          regenerate the files in tests/intro/golden/
#   scripts/regen-golden.sh --check [RENDER]  compare a fresh run with them
#
# RENDER is the bbsintro-render tool (default: build/bbsintro-render).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
golden=$root/tests/intro/golden
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
render=${1:-$root/build/bbsintro-render}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# compare NAME: checks or replaces golden/NAME with $work/NAME.
compare() {
  if [ $check -eq 1 ]; then
    if ! cmp -s "$golden/$1" "$work/$1"; then
      echo "golden $1 differs:"
      diff "$golden/$1" "$work/$1" | head -20
      status=1
    fi
  else
    mkdir -p "$golden"
    cp "$work/$1" "$golden/$1"
    echo "wrote $golden/$1"
  fi
}

# The whole show without a sound card, Escape in frame 700 (the logo rests
# from frame 542): frame number, video mode, CRC-32 of the screen and of the DAC.
"$render" --no-card --key 700:esc --log "$work/full-run.log" >"$work/stdout"
compare full-run.log

# Music goldens go here (runs with the FM card: --opl-log, --wav).
# The first 60 s (4206 frames) of the music: every chip write, "SAMPLE REG VAL".
"$render" --max-frames 4206 --opl-log "$work/opl-60s.log" >"$work/stdout" || [ $? -eq 3 ]
compare opl-60s.log

exit $status
