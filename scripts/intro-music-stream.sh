#!/bin/bash
# Makes the paced register stream of the intro's music from the timer tick: plays the module
# with hsc2wav, takes its log of chip writes and gives every write a slot of two samples of its
# own from the sample of its tick (as a real chip needs), for SECONDS seconds.
#
#   scripts/intro-music-stream.sh HSC2WAV MODULE.hsc SECONDS > STREAM.txt
set -eu
hsc2wav=$1
module=$2
seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$hsc2wav" "$module" "$work/music.wav" $((seconds + 2)) "$work/writes.log"
awk -v total=$((seconds * 49716)) '
  NR == 1 { base = $1 }
  {
    t = $1 - base
    if (t < free) t = free
    if (t >= total) exit
    if (t > now) { printf "s %d\n", t - now; now = t }
    printf "w %s %s\n", tolower($2), tolower($3)
    free = t + 2
  }
  END { if (total > now) printf "s %d\n", total - now }' "$work/writes.log"
