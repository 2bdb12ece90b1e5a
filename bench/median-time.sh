#!/usr/bin/env bash
# Runs a command RUNS times (after one run not counted) under /usr/bin/time and
# prints the median and the range of its wall time and of its peak memory.
#
#   bench/median-time.sh RUNS COMMAND [ARG ...]
set -euo pipefail
runs=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/median-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$@" >/dev/null 2>&1 || true
for i in $(seq "$runs"); do
  /usr/bin/time -f "%e %M" -o "$work/t$i" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/t$i" >>"$work/all"
done
median() { sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "median %.3f, min %.3f, max %.3f\n", m, v[1], v[NR] }'; }
printf 'wall s (%d runs): %s' "$runs" "$(cut -d' ' -f1 "$work/all" | median)"
echo
printf 'peak MiB: %s' "$(awk '{ print $2 / 1024 }' "$work/all" | median)"
echo
