#!/bin/bash
# The intro's page against the native intro at the same size: CPU of each
# whole program (every process of the browser) over SECONDS of real time
# after WARMUP seconds (the logo at rest), and the sizes of the page's
# files, raw and compressed.
#
#   bench/web_measure.sh BUILD_DIR [WARMUP [SECONDS]]     defaults 10, 30
#
# The native intro runs under Xvfb at 640x480 with SDL's software renderer
# and its dummy audio device (as bench/sdl_measure.sh runs it); the page in
# headless Chromium with a 640x480 viewport, its own display refresh and
# its audio muted (the worklet still runs).
set -eu
build=$1
warmup=${2:-10}
seconds=${3:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
site=$build/web/site
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

echo "the page's folder ($site):"
total=0
total_gz=0
for f in "$site"/*; do
  raw=$(stat -c %s "$f")
  gz=$(gzip -9 -c "$f" | wc -c)
  br=""
  if command -v brotli >/dev/null; then br=", brotli $(brotli -c -q 11 "$f" | wc -c)"; fi
  printf '  %-16s %7d bytes, gzip -9 %6d%s\n' "$(basename "$f")" "$raw" "$gz" "$br"
  total=$((total + raw))
  total_gz=$((total_gz + gz))
done
printf '  %-16s %7d bytes, gzip -9 %6d (each file on its own)\n' "all" "$total" "$total_gz"
printf '  %-16s %7s        gzip -9 %6d (one tar)\n' "folder" "" "$(tar -C "$site" -cf - . | gzip -9 | wc -c)"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
}
DISPLAY=:$(cat "$work/display") SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=software \
  SDL_AUDIODRIVER=dummy "$build/bbsintro" >/dev/null 2>&1 &
intro=$!
sleep "$warmup"
c0=$(cpu_seconds $intro)
sleep "$seconds"
c1=$(cpu_seconds $intro)
kill -INT $intro
wait $intro || true
awk -v a="$c0" -v b="$c1" -v s="$seconds" \
  'BEGIN { printf "native bbsintro at 640x480: cpu %.2f s in %d s (%.1f%% of a core)\n", b - a, s, 100 * (b - a) / s }'
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} node "$root/bench/web_cpu.mjs" "$site" "$warmup" "$seconds" 640x480
