#!/bin/bash
# Measures bbsintro-render --video: the wall time to export SECONDS of the
# intro (the run cut at that length) against SECONDS, the file's size and
# the process's peak memory, for each container at the default size.
#
#   bench/video_bench.sh BBSINTRO_RENDER [SECONDS]
set -eu
render=$1
seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Display frames in SECONDS: 70.086 a second (125875 / 1796).
frames=$(( (seconds * 125875 + 1795) / 1796 ))
for ext in mp4 webm; do
  /usr/bin/time -f "%e %M" -o "$work/time" "$render" --max-frames "$frames" --video "$work/intro.$ext" \
    >/dev/null 2>"$work/err" || [ $? -eq 3 ] || { cat "$work/err"; exit 1; }
  read -r wall peak_kib < <(tail -1 "$work/time")
  size=$(stat -c %s "$work/intro.$ext")
  awk -v e="$ext" -v w="$wall" -v s="$seconds" -v b="$size" -v m="$peak_kib" 'BEGIN {
    printf "%s: %d s of video in %.1f s (%.2fx real time), %.1f MB (%.2f Mbit/s), peak memory %.0f MiB\n",
           e, s, w, s / w, b / 1e6, b * 8 / s / 1e6, m / 1024 }'
done
