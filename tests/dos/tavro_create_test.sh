#!/usr/bin/env bash
# TAVRO.EXE's output that cannot be created, in DOSBox, which answers "file
# not found" (2) for every such create: an existing file that cannot be
# replaced is 5, a new file on a drive that takes no writes (a CD-ROM drive)
# 150 as a write-protected disk, only a missing folder 3; nothing is left
# on the drive and the report is on the screen.
#   tests/dos/tavro_create_test.sh DOS-BUILD-FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/cd/sub"
cp "$1/TAVROT.EXE" "$work/c/"
printf 'a.txt\r\n' >"$work/c/tavro.lst"
printf 'art\r\n' >"$work/c/a.txt"
printf 'old collection\r\n' >"$work/cd/exist.ans"

# case OUTPUT EXPECTED-STATUS
cases=("D:\\EXIST.ANS 5" "D:\\OUT.ANS 150" "D:OUT.ANS 150" "D:\\SUB\\OUT.ANS 150" "D:\\NODIR\\OUT.ANS 3"
  "C:\\NODIR\\OUT.ANS 3" "NODIR/OUT.ANS 3")
{
  printf '@echo off\r\n'
  i=0
  for c in "${cases[@]}"; do
    i=$((i + 1))
    printf 'cls\r\ncall \\RC.BAT \\TAVROT.EXE %s\r\ncopy RC.TXT RC%d.TXT >NUL\r\ncopy SCREEN.DMP SCREEN%d.DMP >NUL\r\n' \
      "${c% *}" $i $i
  done
} >"$work/c/RUN.BAT"
"$here/dosbox-run.sh" -t 60 -cdrom "$work/cd" "$work/c"

failures=0 i=0
for c in "${cases[@]}"; do
  i=$((i + 1))
  name=${c% *} expected=${c##* }
  status=$(tr -d '\r\n' <"$work/c/RC$i.TXT" 2>/dev/null || echo none)
  report=$(head -c 160 "$work/c/SCREEN$i.DMP" 2>/dev/null | perl -0777 -ne 'print join "", map { substr($_, 0, 1) } unpack "(a2)*"')
  if [[ $status != "$expected" ]]; then
    echo "FAIL $name: status $status, expected $expected"; failures=$((failures + 1))
  elif [[ $report != "Runtime error $(printf '%03d' "$expected") at "* ]]; then
    echo "FAIL $name: the screen's first line is \"$report\""; failures=$((failures + 1))
  else
    echo "ok   $name: $status"
  fi
done
[[ $(cat "$work/cd/exist.ans") == $'old collection\r' ]] || { echo "FAIL the existing file changed"; failures=$((failures + 1)); }
[[ ! -e $work/c/NODIR ]] || { echo "FAIL a folder was made"; failures=$((failures + 1)); }
((failures == 0))
