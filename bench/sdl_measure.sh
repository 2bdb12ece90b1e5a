#!/bin/bash
# Measures the SDL backend against the minimal SDL program, side by side in
# one run under Xvfb: CPU time of each whole process, missed frames and the
# standard deviation of the frame interval, and the audio path's share of a
# core (time in the audio callback over wall time).
#
#   bench/sdl_measure.sh BBSINTRO MINIMAL_SDL [SECONDS [SIZE]]
#
# SIZE is 640x480 (the default) or 1280x960: the screen is made so that
# bbsintro opens its window at that size, the minimal program is given it,
# and the two windows are placed side by side so neither hides the other.
#
# KEEP_STATS=DIR keeps the per-frame records of both programs there.
#
# Both run with the software renderer (SDL_RENDER_DRIVER=software and
# SDL_FRAMEBUFFER_ACCELERATION=0; under Xvfb the default GL renderer is
# software GL and costs several times as much); bbsintro's audio goes to SDL's dummy device unless
# SDL_AUDIODRIVER is set.
set -eu
bbsintro=$1
minimal=$2
seconds=${3:-60}
size=${4:-640x480}
case $size in
640x480) screen=1400x600 ;;
1280x960) screen=2600x1100 ;;
*) echo "sdl_measure.sh: SIZE is 640x480 or 1280x960" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; [ -n "${KEEP_STATS:-}" ] && cp "$work"/*.txt "$KEEP_STATS"/; rm -rf "$work"' EXIT

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 ${screen}x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
export DISPLAY=:$(cat "$work/display") SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-software}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cpu_seconds() {  # utime + stime of a process, in seconds
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
}

BBSINTRO_FRAME_STATS="$work/bbsintro.txt" "$bbsintro" >"$work/bbsintro.out" 2>"$work/bbsintro.err" &
intro=$!
"$minimal" $((seconds + 30)) "$work/minimal.txt" "$size" &
mini=$!
sleep 1
left=$(xdotool search --sync --name '^bbsintro$' | head -1)
right=$(xdotool search --sync --name '^minimal_sdl$' | head -1)
xdotool windowmove "$left" 0 0 windowmove "$right" $((${size%x*} + 20)) 0
sleep "$seconds"
intro_cpu=$(cpu_seconds $intro)
mini_cpu=$(cpu_seconds $mini 2>/dev/null || echo 0)
kill -INT $intro
kill $mini
wait $intro || true
wait $mini || true

python3 - "$work/bbsintro.txt" "$work/minimal.txt" "$intro_cpu" "$mini_cpu" "$seconds" <<'PY'
import statistics, sys
period_us = 1e6 * 800 * 449 / 25175000
def frames(path):
    rows, audio = [], None
    for line in open(path):
        if line.startswith('# audio'):
            w = line.split()
            audio = dict(zip(w[2::2], map(int, w[3::2])))
        elif not line.startswith('#'):
            rows.append(tuple(map(int, line.split())))
    return rows, audio
for name, path, cpu in (('bbsintro', sys.argv[1], sys.argv[3]), ('minimal_sdl', sys.argv[2], sys.argv[4])):
    rows, audio = frames(path)
    # Skip the first second (window mapping, start-up).
    rows = [r for r in rows if r[1] >= 1e6]
    shown = [r[2] for r in rows]
    intervals = [b - a for a, b in zip(shown, shown[1:])]
    late = sum(1 for r in rows if r[2] - r[1] > period_us)
    gaps = sum(b[0] - a[0] - 1 for a, b in zip(rows, rows[1:]))
    print(f"{name}: cpu {float(cpu):.2f} s in {sys.argv[5]} s ({100 * float(cpu) / float(sys.argv[5]):.1f}% of a core); "
          f"{len(rows)} frames, {late} shown a frame late, {gaps} skipped; "
          f"interval mean {statistics.mean(intervals) / 1000:.3f} ms, sd {statistics.pstdev(intervals) / 1000:.3f} ms, "
          f"max {max(intervals) / 1000:.3f} ms")
    if audio:
        print(f"  audio: device {audio['device_hz']} Hz, resampled {audio['resampled']}, {audio['callbacks']} callbacks, "
              f"{100 * audio['busy_us'] / audio['wall_us']:.2f}% of a core in the callback")
print(f"ratio bbsintro / minimal_sdl CPU: {float(sys.argv[3]) / float(sys.argv[4]):.2f}")
PY
