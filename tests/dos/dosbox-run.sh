#!/usr/bin/env bash
# Runs DIR/RUN.BAT in DOSBox, headless, with DIR as drive C and the current
# directory C:\, then ends DOSBox:
#   tests/dos/dosbox-run.sh [-t SECONDS] [-cdrom FOLDER] DIR
# -cdrom mounts FOLDER as drive D, a CD-ROM drive (read-only).
#
# DOSBox gets a configuration and a HOME of its own (nothing of the user's
# DOSBox settings leaks in), SDL's dummy video and audio drivers, and a
# time-out (default 60 s; status 124 when it strikes). The runner also puts
# RC.BAT into DIR: "call \RC.BAT PROGRAM ARGS..." runs the program and writes
# its ERRORLEVEL, in decimal, into RC.TXT in the current directory.
set -euo pipefail
seconds=60
mounts=()
while [[ ${1:-} == -* ]]; do
  case $1 in
    -t) seconds=$2 ;;
    -cdrom) mounts+=(-c "mount d \"$(cd "$2" && pwd)\" -t cdrom") ;;
    *) echo "dosbox-run: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

cat >"$work/dosbox.conf" <<'CONF'
[sdl]
fullscreen=false
output=surface
usescancodes=false
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
[mixer]
nosound=true
[speaker]
pcspeaker=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[dos]
xms=true
ems=true
umb=true
keyboardlayout=none
[autoexec]
CONF

{
  printf '@echo off\r\n'
  printf '%%1 %%2 %%3 %%4 %%5 %%6 %%7 %%8 %%9\r\n'
  for ((n = 255; n >= 1; n--)); do printf 'if errorlevel %d goto s%d\r\n' $n $n; done
  printf 'echo 0>RC.TXT\r\ngoto end\r\n'
  for ((n = 255; n >= 1; n--)); do printf ':s%d\r\necho %d>RC.TXT\r\ngoto end\r\n' $n $n; done
  printf ':end\r\n'
} >"$dir/RC.BAT"

status=0
HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -k 5 "$seconds" dosbox -conf "$work/dosbox.conf" \
  -c "mount c \"$dir\"" "${mounts[@]}" -c "c:" -c "call RUN.BAT" -c "exit" >"$work/dosbox.log" 2>&1 || status=$?
if ((status != 0)); then
  echo "dosbox-run: DOSBox ended with status $status" >&2
  tail -20 "$work/dosbox.log" >&2
fi
exit $status
