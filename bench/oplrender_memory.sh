#!/bin/bash
# Peak memory of oplrender against the length of the stream: it reads, renders and writes as
# it goes, so the peak stays flat while the file grows. Renders stream c (3 s) repeated to
# one and to ten minutes and prints the wall time, the WAV's size and the peak resident set.
#
#   bench/oplrender_memory.sh OPLRENDER STREAM_C
# (stream c: tests/pc/opl2-reference/nine_channel_chord_unpaced.txt, 3 s)
set -eu
render=$1
stream=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for minutes in 1 10; do
  for _ in $(seq $((minutes * 20))); do cat "$stream"; done >"$work/stream.txt"
  /usr/bin/time -f "%e %M" -o "$work/time" "$render" "$work/stream.txt" "$work/out.wav"
  read -r wall peak_kib < <(tail -1 "$work/time")
  size=$(stat -c %s "$work/out.wav")
  awk -v n="$minutes" -v w="$wall" -v b="$size" -v m="$peak_kib" 'BEGIN {
    printf "%d min: %.2f s, WAV %.1f MB, peak memory %.1f MiB\n", n, w, b / 1e6, m / 1024 }'
done
