#!/usr/bin/env bash
# The DOS layer's smallest program in DOSBox: start-up (.bss zeroed,
# constructors run), the command tail and the program's path read, output
# through DOS, the exit status through INT 21h 4Ch; and the MZ header loads
# only the image, so bytes appended behind it stay on the disk.
# tests/dos/smoke_test.sh DOS-BUILD-FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1/SMOKE.EXE" "$dir/"
head -c 70000 /dev/zero | tr '\0' '\377' >>"$dir/SMOKE.EXE"  # would not fit the segment if loaded
printf 'SMOKE.EXE 42 two  words >OUT.TXT\r\ncall \\RC.BAT SMOKE.EXE 231\r\n' >"$dir/RUN.BAT"
"$here/dosbox-run.sh" -t 60 "$dir"
expected=$'tail=[ 42 two  words]\r\npath=SMOKE.EXE\r\nbss=0 ctor=1\r\ncli=0 0 sti=1\r'
if [[ $(cat "$dir/OUT.TXT") != "$expected" ]]; then
  echo "unexpected output:"; cat -A "$dir/OUT.TXT"; exit 1
fi
rc=$(tr -d '\r\n' <"$dir/RC.TXT")
[[ $rc == 231 ]] || { echo "exit status $rc, expected 231"; exit 1; }
echo "smoke: ok"
