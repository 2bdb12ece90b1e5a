#!/usr/bin/env bash
# Frames missed by BBSINTRO.EXE in DOSBox: the test build counts the
# retraces it waited for in mode 13h and reads the BIOS tick count at the
# first and the last; the display gave ticks x 70.086 / 18.2065 retraces in
# that time. Escape comes from KEYAT after SECONDS (default 60) of the show.
#   bench/dosintro_frames.sh DOS-BUILD-FOLDER [SECONDS] [CYCLES]
# CYCLES is DOSBox's [cpu] cycles setting (default: DOSBox's own, auto).
set -euo pipefail
build=$1
seconds=${2:-60}
cycles=${3:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$build/BBSTEST.EXE" "$dir/BBSINTRO.EXE"
cp "$build/KEYAT.COM" "$dir/"
tick=$(( (seconds + 8) * 182 / 10 ))   # the show starts about 8 s in: opening, spawn, slide
printf '@echo off\r\nKEYAT 0 %d 011B\r\nBBSINTRO\r\n' "$tick" >"$dir/RUN.BAT"
conf=()
if [[ -n $cycles ]]; then
  printf '[cpu]\ncycles=%s\n' "$cycles" >"$dir/cycles.conf"
  conf=(--conf "$dir/cycles.conf")
fi
"$(dirname "$0")/../tests/dos/dosbox-run.sh" -t $((seconds + 60)) --opl2 "${conf[@]}" "$dir"
awk -v cycles="${cycles:-auto}" '
  $1 == "missed" { missed[n++] = $2; next }
  $1 == "miss-gap" { gap[g++] = $2; next }
  { v[$1] = $2 }
  END {
    ticks = v["last-retrace-bios-tick"] - v["first-graphics-bios-tick"]
    expected = ticks * 65536 / 1193182 * 70.086
    waited = v["graphics-retraces"] - 1
    printf "cycles=%s graphics time %.1f s: %d retraces waited, %.0f shown by the display, %.0f missed (%.2f %%)\n",
      cycles, ticks * 65536 / 1193182, waited, expected, expected - waited, 100 * (expected - waited) / expected
    printf "  missed by phase: spawn %d, slide in %d, at rest %d, slide out %d, recession %d\n",
      missed[1], missed[2], missed[3], missed[4], missed[5]
    printf "  missed with the music tick in their time: %d; memory held in the show: %d bytes\n",
      v["missed-with-tick"], v["memory-bytes"]
    printf "  misses losing 1, 2, 3, 4+ frames at once: %d, %d, %d, %d\n", gap[0], gap[1], gap[2], gap[3]
  }' "$dir/RUN.TXT"
