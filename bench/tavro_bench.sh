#!/usr/bin/env bash
# Benchmarks of the real tavro binary (not run in CI):
#  1. append mode on a 200 MB file of 100-character lines, timed side by side
#     with cat on the same file; prints the speed ratio and tavro's peak memory;
#  2. list mode on 20 files of 20 lines: wall-clock time over the waits the
#     run must make (70 ms a copied line, 60 ms a file).
# Usage: bench/tavro_bench.sh [path/to/tavro]
set -euo pipefail
tavro=$(realpath "${1:-build/tavro}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

line=$(printf '%098d' 0 | tr 0 x)
awk -v l="$line" 'BEGIN { for (i = 0; i < 2097152; i++) printf "%s\r\n", l }' > big  # 200 MiB
now() { date +%s.%N; }
cat big > /dev/null  # into the page cache
: > out
t0=$(now); "$tavro" out +big > /dev/null; t1=$(now)
cat big > out2; t2=$(now)
tavro_s=$(echo "$t1 - $t0" | bc -l)
cat_s=$(echo "$t2 - $t1" | bc -l)
: > out3
peak_kib=$( { /usr/bin/time -f '%M' "$tavro" out3 +big > /dev/null; } 2>&1 | tail -1 ) || peak_kib="?"
printf 'append 200 MiB: tavro %.3f s, cat %.3f s, tavro at %.2f of cat speed, peak %s KiB\n' \
  "$tavro_s" "$cat_s" "$(echo "$cat_s / $tavro_s" | bc -l)" "$peak_kib"
rm -f big out out2 out3

: > tavro.lst
for f in $(seq 1 20); do
  for l in $(seq 1 20); do printf 'file %d line %d\r\n' "$f" "$l"; done > "f$f.ans"
  printf 'f%d.ans\r\n' "$f" >> tavro.lst  # DOS line ends
done
waits=$(echo "20 * 20 * 0.070 + 20 * 0.060" | bc -l)
t0=$(now); "$tavro" list.ans > /dev/null; t1=$(now)
took=$(echo "$t1 - $t0" | bc -l)
printf 'list 20 x 20: %.3f s for %.3f s of waits, %.2f%% over\n' "$took" "$waits" \
  "$(echo "($took - $waits) * 100 / $waits" | bc -l)"
