#!/usr/bin/env bash
# Measurements of TAVRO.EXE (not run in CI): its size; a list-mode run of 20
# entries of 5 lines in DOSBox at its default cycles, against the waits the
# run must make (30 ms before each open, 70 ms a copied line, 30 ms before
# each close); append mode on a 1 MiB file in DOSBox. DOSBox's start and end are taken out by timing a
# session that runs only the smallest program (SMOKE.EXE); medians of 3.
# Usage: bench/tavro_dos_bench.sh [DOS build folder, default build/dos]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dos=$(cd "${1:-$root/build/dos}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

# session NAME BATCH-LINE: seconds of one DOSBox session in a fresh copy of the fixture.
session() {
  rm -rf "$work/run" && cp -a "$work/fixture" "$work/run"
  printf '@echo off\r\n%s\r\n' "$2" >"$work/run/RUN.BAT"
  local t0 t1
  t0=$(now)
  "$root/tests/dos/dosbox-run.sh" -t 300 "$work/run"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
timed() {
  local a b c
  a=$(session "$@"); b=$(session "$@"); c=$(session "$@")
  median3 "$a" "$b" "$c"
}

mkdir -p "$work/fixture"
cp "$dos/TAVRO.EXE" "$dos/SMOKE.EXE" "$work/fixture/"
echo "TAVRO.EXE: $(stat -c %s "$dos/TAVRO.EXE") bytes"

cd "$work/fixture"
: >tavro.lst
for f in $(seq 1 20); do
  for l in 1 2 3 4 5; do printf 'entry %d line %d of the logo\r\n' "$f" "$l"; done >"e$f.txt"
  printf 'e%d.txt\r\n' "$f" >>tavro.lst
done
awk 'BEGIN { for (i = 0; i < 10486; i++) printf "%098d\r\n", i }' >big.txt  # 1 MiB of 100-byte lines
head -c 1048576 big.txt >big1m.txt && mv big1m.txt big.txt
: >out.ans
cd "$root"

base=$(timed base 'SMOKE.EXE')
list=$(timed list 'TAVRO.EXE coll.ans')
waits=$(echo "20 * (30 + 5 * 70 + 30) / 1000" | bc -l)
list_s=$(echo "$list - $base" | bc -l)
printf 'list mode, 20 entries of 5 lines: %.2f s against %.2f s of waits: %+.1f %%\n' \
  "$list_s" "$waits" "$(echo "($list_s / $waits - 1) * 100" | bc -l)"

append=$(timed append 'TAVRO.EXE out.ans +big.txt')
append_s=$(echo "$append - $base" | bc -l)
printf 'append of 1 MiB: %.2f s (%.2f MiB/s)\n' "$append_s" "$(echo "1 / $append_s" | bc -l)"
