#!/bin/bash
# Peak memory of bbsintro-render --wav against the length of the run: the
# sound goes to the file as it is made, so the peak stays flat while the file
# grows. Runs FRAMES and ten times FRAMES (default 4200, one minute of the
# intro) and prints the wall time, the file's size and the peak resident set.
#
#   bench/render_wav_memory.sh BBSINTRO_RENDER [FRAMES]
set -eu
render=$1
frames=${2:-4200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in "$frames" $((frames * 10)); do
  /usr/bin/time -f "%e %M" -o "$work/time" "$render" --max-frames "$n" --wav "$work/run.wav" \
    >/dev/null 2>"$work/err" || [ $? -eq 3 ] || { cat "$work/err"; exit 1; }
  read -r wall peak_kib < <(tail -1 "$work/time")
  size=$(stat -c %s "$work/run.wav")
  awk -v n="$n" -v w="$wall" -v b="$size" -v m="$peak_kib" 'BEGIN {
    printf "%d frames: %.2f s, WAV %.1f MB, peak memory %.1f MiB\n", n, w, b / 1e6, m / 1024 }'
done
