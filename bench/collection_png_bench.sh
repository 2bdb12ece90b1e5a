#!/usr/bin/env bash
# Benchmark of collection-png (not run in CI): a collection of 1,000 entries
# (the three example logos in turn, appended by tavro itself), drawn RUNS
# times: wall time and peak memory, median of the runs.
# Usage: bench/collection_png_bench.sh [build folder]   (RUNS=5 by default)
set -euo pipefail
build=$(realpath "${1:-build}")
root=$(realpath "$(dirname "$0")/..")
examples=$root/collection/examples
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$examples"/*.ANS .
: > c1000.ans
logos=(DEEPORB.ANS PLANET.ANS NODES.ANS)
for i in $(seq 0 999); do
  "$build/tavro" c1000.ans "+${logos[i % 3]}" > /dev/null
done
printf '1,000 entries, %s bytes\n' "$(stat -c %s c1000.ans)"
"$root/bench/median-time.sh" "$runs" "$build/collection-png" c1000.ans -o pictures
