#!/usr/bin/env bash
# The one way the tests, scripts and benchmarks run DOSBox: runs DIR/RUN.BAT,
# headless, with DIR as drive C and the current directory C:\, then ends
# DOSBox.
#   tests/dos/dosbox-run.sh [-t SECONDS] [--opl2] [--conf FILE]... [-cdrom FOLDER] DIR
# -cdrom mounts FOLDER as drive D, a CD-ROM drive (read-only).
#
# DOSBox reads tests/dos/dosbox/base.conf, then silent.conf (no sound card)
# or, with --opl2, opl2.conf (an OPL2 at 388h), then each --conf FILE, later
# files overriding earlier ones. It gets a HOME of its own in the temporary
# folder (nothing of the user's DOSBox settings leaks in), SDL's dummy video
# and audio drivers, and a time-out (default 60 s; status 124 when it
# strikes). The runner puts RC.BAT into DIR: "call \RC.BAT PROGRAM ARGS..."
# runs the program and writes its ERRORLEVEL (0-255, in decimal) into RC.TXT
# in the current directory; "call \RC.BAT" alone writes that of the command
# before. DOSBox's own output goes to DIR/DOSBOX.LOG; on a failure its end is
# shown on stderr.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=60
confs=(-conf "$here/dosbox/base.conf")
sound=silent
extra=()
mounts=()
while [[ ${1:-} == -* ]]; do
  case $1 in
    -t) seconds=$2; shift 2 ;;
    --opl2) sound=opl2; shift ;;
    --conf) extra+=(-conf "$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"); shift 2 ;;
    -cdrom) mounts+=(-c "mount d \"$(cd "$2" && pwd)\" -t cdrom"); shift 2 ;;
    *) echo "dosbox-run: unknown option $1" >&2; exit 2 ;;
  esac
done
confs+=(-conf "$here/dosbox/$sound.conf" "${extra[@]}")
dir=$(cd "$1" && pwd)
home=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-home.XXXXXX")
trap 'rm -rf "$home"' EXIT

{
  printf '@echo off\r\n'
  printf '%%1 %%2 %%3 %%4 %%5 %%6 %%7 %%8 %%9\r\n'
  for ((n = 255; n >= 1; n--)); do printf 'if errorlevel %d goto s%d\r\n' $n $n; done
  printf 'echo 0>RC.TXT\r\ngoto end\r\n'
  for ((n = 255; n >= 1; n--)); do printf ':s%d\r\necho %d>RC.TXT\r\ngoto end\r\n' $n $n; done
  printf ':end\r\n'
} >"$dir/RC.BAT"

status=0
(cd "$dir" && HOME="$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -k 5 "$seconds" dosbox "${confs[@]}" \
  -c "mount c \"$dir\"" "${mounts[@]}" -c "c:" -c "call RUN.BAT" -c "exit") >"$dir/DOSBOX.LOG" 2>&1 || status=$?
if ((status != 0)); then
  echo "dosbox-run: DOSBox ended with status $status" >&2
  tail -20 "$dir/DOSBOX.LOG" >&2
fi
exit $status
