#!/usr/bin/env bash
# Benchmarks of the real tavro binary (not run in CI):
#  1. append mode on a 200 MiB file of 100-character lines against cat on the
#     same file, side by side: RUNS pairs in turn (tavro, then cat, each into an
#     empty file), the speed ratio (cat's time / tavro's) of each pair, and
#     their median; then tavro's peak memory;
#  2. list mode on 20 files of 20 lines: wall-clock time over the waits the
#     run must make (70 ms a copied line, 60 ms a file).
# Usage: bench/tavro_bench.sh [path/to/tavro]   (RUNS=11 by default)
set -euo pipefail
tavro=$(realpath "${1:-build/tavro}")
runs=${RUNS:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

line=$(printf '%098d' 0 | tr 0 x)
awk -v l="$line" 'BEGIN { for (i = 0; i < 2097152; i++) printf "%s\r\n", l }' > big  # 200 MiB
sync
cat big > /dev/null  # into the page cache
now_ns() { date +%s%N; }
ratios=()
for _ in $(seq "$runs"); do
  : > out
  : > out2
  t0=$(now_ns); "$tavro" out +big > /dev/null; t1=$(now_ns)
  cat big >> out2; t2=$(now_ns)
  ratios+=("$(echo "($t2 - $t1) / ($t1 - $t0)" | bc -l)")
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }')
spread=$(printf '%s\n' "${ratios[@]}" | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }')
: > out3
peak_kib=$( { /usr/bin/time -f '%M' "$tavro" out3 +big > /dev/null; } 2>&1 | tail -1 ) || peak_kib="?"
printf 'append 200 MiB: tavro at %.2f of cat speed (median of %d pairs, range %s), peak %s KiB\n' \
  "$median" "$runs" "$spread" "$peak_kib"
rm -f big out out2 out3

: > tavro.lst
for f in $(seq 1 20); do
  for l in $(seq 1 20); do printf 'file %d line %d\r\n' "$f" "$l"; done > "f$f.ans"
  printf 'f%d.ans\r\n' "$f" >> tavro.lst  # DOS line ends
done
waits=$(echo "20 * 20 * 0.070 + 20 * 0.060" | bc -l)
t0=$(now_ns); "$tavro" list.ans > /dev/null; t1=$(now_ns)
took=$(echo "($t1 - $t0) / 1000000000" | bc -l)
printf 'list 20 x 20: %.3f s for %.3f s of waits, %.2f%% over\n' "$took" "$waits" \
  "$(echo "($took - $waits) * 100 / $waits" | bc -l)"
