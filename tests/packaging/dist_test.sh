#!/usr/bin/env bash
# The archives for DOS users as a DOS user meets them:
#   tests/packaging/dist_test.sh DOS-BUILD-FOLDER TAVRO
# scripts/package.sh twice (the same bytes both times); unpacked, the exact
# file lists, 8.3 capital names, CR LF text in code page 437 with the Ctrl-Z
# where it belongs, FILE_ID.DIZ in the board convention; then, from the
# unpacked folders in DOSBox, TAVRO.EXE binds the example pack (as the native
# TAVRO binds it) and BBSINTRO.EXE runs its show to the end on Escape.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dos=$(cd "$1" && pwd)
tavro=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=()
problem() { problems+=("$*"); }

"$root/scripts/package.sh" "$dos" "$work/one" >/dev/null
"$root/scripts/package.sh" "$dos" "$work/two" >/dev/null
for z in BBSINTRO.ZIP TAVRO.ZIP; do
  cmp -s "$work/one/$z" "$work/two/$z" || problem "$z: two builds differ"
done

# unpacked NAME EXPECTED-LIST: unpacks NAME.ZIP into $work/NAME and checks
# the list of files in the archive's order.
unpacked() {
  local listed
  listed=$(zipinfo -1 "$work/one/$1.ZIP" | tr '\n' ' ')
  [[ $listed == "$2 " ]] || problem "$1.ZIP holds [$listed], expected [$2]"
  mkdir "$work/$1"
  (cd "$work/$1" && unzip -q "$work/one/$1.ZIP")
}
unpacked BBSINTRO "FILE_ID.DIZ BBSINTRO.EXE BBSINTRO.DOC"
unpacked TAVRO "FILE_ID.DIZ TAVRO.EXE TAVRO.DOC TAVRO.LST DEEPORB.ANS PLANET.ANS NODES.ANS"

for f in "$work"/BBSINTRO/* "$work"/TAVRO/*; do
  name=${f##*/}
  [[ $name =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || problem "$name: not an 8.3 name in capitals"
done

# dos_text FILE ctrl-z|none: CR LF line ends only, the last line ended, no
# UTF-8 (code page 437 bytes), and a Ctrl-Z as the very last byte or nowhere.
dos_text() {
  local f=$1 name=${1#"$work"/} body
  body=$(mktemp -p "$work")
  if [[ $2 == ctrl-z ]]; then
    [[ $(tail -c 1 "$f" | od -An -tx1 | tr -d ' ') == 1a ]] || problem "$name: no Ctrl-Z at the end"
    head -c -1 "$f" >"$body"
  else
    cp "$f" "$body"
  fi
  LC_ALL=C grep -q $'\x1a' "$body" && problem "$name: a Ctrl-Z inside the text"
  # Every LF behind a CR, every CR before an LF, and the text ends with CR LF.
  [[ $(LC_ALL=C tr -cd '\n' <"$body" | wc -c) == $(LC_ALL=C grep -c $'\r$' "$body") ]] ||
    problem "$name: a line end that is not CR LF"
  [[ $(LC_ALL=C tr -cd '\r' <"$body" | wc -c) == $(LC_ALL=C tr -cd '\n' <"$body" | wc -c) ]] ||
    problem "$name: a CR without its LF"
  [[ $(tail -c 2 "$body" | od -An -tx1 | tr -d ' ') == 0d0a ]] || problem "$name: the last line has no CR LF"
  iconv -f UTF-8 -t UTF-8 "$body" >/dev/null 2>&1 && LC_ALL=C grep -q $'[\x80-\xff]' "$body" &&
    problem "$name: UTF-8 text, not code page 437"
  LC_ALL=C awk '{ sub(/\r$/, ""); if (length($0) > 79) { print; exit 1 } }' "$body" >/dev/null ||
    problem "$name: a line wider than the screen"
  rm -f "$body"
}
dos_text "$work/BBSINTRO/BBSINTRO.DOC" ctrl-z
dos_text "$work/TAVRO/TAVRO.DOC" ctrl-z
dos_text "$work/TAVRO/TAVRO.LST" ctrl-z
for d in BBSINTRO TAVRO; do
  diz=$work/$d/FILE_ID.DIZ
  dos_text "$diz" none
  lines=$(wc -l <"$diz")
  ((lines >= 1 && lines <= 10)) || problem "$d FILE_ID.DIZ: $lines lines, at most 10"
  LC_ALL=C awk '{ sub(/\r$/, ""); if (length($0) > 45) { print; exit 1 } }' "$diz" >/dev/null ||
    problem "$d FILE_ID.DIZ: a line longer than 45 characters"
  head -1 "$diz" | grep -q "^$d v[0-9]" || problem "$d FILE_ID.DIZ: does not start with the name and version"
  grep -q "^Needs: " "$diz" || problem "$d FILE_ID.DIZ: does not say what it needs"
done
grep -q "TAVRO.LST does not exist, please read TAVRO.DOC" "$work/TAVRO/TAVRO.DOC" ||
  problem "TAVRO.DOC does not explain the message that sends users to it"

# TAVRO.EXE binds the example pack where it was unpacked, as the native
# program binds the same files.
mkdir "$work/native"
cp "$work"/TAVRO/*.ANS "$work/TAVRO/TAVRO.LST" "$work/native/"
(cd "$work/native" && "$tavro" COLL.ANS >/dev/null) || problem "native tavro: status $?"
printf '@echo off\r\ncall RC.BAT TAVRO.EXE COLL.ANS\r\n' >"$work/TAVRO/RUN.BAT"
"$root/tests/dos/dosbox-run.sh" "$work/TAVRO" || problem "DOSBox did not finish TAVRO.EXE"
[[ $(tr -d '\r\n' <"$work/TAVRO/RC.TXT" 2>/dev/null) == 0 ]] || problem "TAVRO.EXE: status $(cat "$work/TAVRO/RC.TXT" 2>/dev/null)"
cmp -s "$work/TAVRO/COLL.ANS" "$work/native/COLL.ANS" || problem "TAVRO.EXE's COLL.ANS differs from the native one"
[[ $(grep -c 'cut here' "$work/TAVRO/COLL.ANS") == 3 ]] || problem "COLL.ANS does not hold three blocks"

# BBSINTRO.EXE from its folder: Escape once the logo rests (KEYAT, the
# tests' resident key typist, at tick 220 of the run), then the closing
# lines and status 0.
# DOSBox here has no sound card: the show runs silently all the same.
cp "$dos/KEYAT.COM" "$dos/SCRDUMP.COM" "$work/BBSINTRO/"
printf '@echo off\r\nKEYAT 0 220 011B\r\ncall RC.BAT BBSINTRO.EXE\r\nSCRDUMP AFTER.BIN\r\n' >"$work/BBSINTRO/RUN.BAT"
"$root/tests/dos/dosbox-run.sh" -t 90 "$work/BBSINTRO" || problem "DOSBox did not finish BBSINTRO.EXE"
[[ $(tr -d '\r\n' <"$work/BBSINTRO/RC.TXT" 2>/dev/null) == 0 ]] ||
  problem "BBSINTRO.EXE: status $(cat "$work/BBSINTRO/RC.TXT" 2>/dev/null)"
# The characters of the text screen, a row a line.
head -c 4000 "$work/BBSINTRO/AFTER.BIN" 2>/dev/null | od -An -v -tu1 -w2 |
  LC_ALL=C awk '{ c = $1 + 0; printf "%c", (c >= 32 && c < 127) ? c : 32 } NR % 80 == 0 { print "" }' |
  grep -q 'deep orbit bbs - (555) 813-3356' ||
  problem "BBSINTRO.EXE: the closing lines are not on the screen"

if ((${#problems[@]})); then
  printf 'FAIL: %s\n' "${problems[@]}"
  exit 1
fi
echo "both archives as DOS expects them; both programs ran from them"
