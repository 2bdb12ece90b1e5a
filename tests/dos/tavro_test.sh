#!/usr/bin/env bash
# TAVRO.EXE in DOSBox against the native tavro, over a table of cases: every
# case runs in a folder of its own with the same files, natively (the same
# program on the headless machine) and in DOSBox (the test build TAVROT.EXE,
# which writes the text screen at its end into SCREEN.DMP). Both must leave
# the same files with the same bytes, end with the same exit status and show
# the same text screen (the 4000 bytes at B800h and the cursor).
#   tests/dos/tavro_test.sh DOS-BUILD-FOLDER TAVRO-NATIVE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dos_build=$(cd "$1" && pwd)
native=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

crlf() { printf '%s\r\n' "$@"; }

# --- the cases: an 8-character id, what it shows, the arguments, the files ---
ids=()
declare -A what args stdin ctrlc
# case_ ID WHAT ARGUMENTS [STANDARD-INPUT-FILE [ctrlc: a Ctrl-C waits at the start]]
case_() {
  ids+=("$1")
  what[$1]=$2
  args[$1]=$3
  stdin[$1]=${4:-}
  ctrlc[$1]=${5:-}
  mkdir -p "$work/native/$1"
}

case_ usage "no argument: the usage text" ""

case_ rules "list mode across the text rules" "out.ans"
(cd "$work/native/rules"
  crlf "crlf one" "crlf two" >a.txt
  printf 'cr one\rcr two\rcr three' >b.txt
  printf 'lone\nlf inside\r\nlast without end' >c.txt
  : >empty.txt
  printf 'art\r\nmore art\r\n\x1aSAUCE00 metadata record\r\n' >z.txt
  { head -c 300 /dev/zero | tr '\0' 'x'; printf '\r\nnext line\r\n'; } >long.txt
  printf 'only\nlf\nline ends\n' >lf.txt
  printf 'a.txt\r\nb.txt\r\nc.txt\r\nempty.txt\r\nz.txt\r\nlong.txt\r\nlf.txt' >tavro.lst)

case_ failed "list mode: an empty entry and a missing file fail, the rest is added" "out.ans"
(cd "$work/native/failed"
  crlf "kept" >ok.txt
  printf '\r\nmissing.txt\r\nok.txt\r\n' >tavro.lst)

case_ nolist "list mode without tavro.lst: the output is not touched" "out.ans"
(cd "$work/native/nolist"; crlf "an old collection" >out.ans)

case_ emptylst "list mode with an empty tavro.lst" "out.ans"
(cd "$work/native/emptylst"; : >tavro.lst)

case_ selfent "list mode: an entry that is the output file (another name of it)" "out.ans"
(cd "$work/native/selfent"
  crlf "first" >a.txt
  printf 'a.txt\r\n./out.ans\r\na.txt\r\n' >tavro.lst)

case_ selflist "list mode: the output is tavro.lst itself" "tavro.lst"
(cd "$work/native/selflist"; crlf "a.txt" >tavro.lst; crlf "text" >a.txt)

case_ many "list mode: ten entries, a long path, a long missing name" "coll.ans"
(cd "$work/native/many"
  mkdir -p d1/d2/d3/d4/d5/d6/d7
  crlf "deep" >d1/d2/d3/d4/d5/d6/d7/logo.ans
  for i in 1 2 3 4 5 6 7 8 9; do crlf "entry $i" >e$i.txt; echo "e$i.txt"; done | sed 's/$/\r/' >tavro.lst
  printf 'd1/d2/d3/d4/d5/d6/d7/logo.ans\r\nd1/d2/d3/d4/d5/d6/d7/nothere.ans\r\n' >>tavro.lst)

case_ append "append mode: the output is cut at its Ctrl-Z" "out.ans +new.txt"
(cd "$work/native/append"
  { crlf "old block"; printf '\x1aSAUCE00 old record'; } >out.ans
  printf 'new line\r\nno end' >new.txt)

case_ noout "append mode without the output: nothing is created" "out.ans +new.txt"
(cd "$work/native/noout"; crlf "new" >new.txt)

case_ noin "append mode without the input: the output stays as it was" "out.ans +none.txt"
(cd "$work/native/noin"; { crlf "old"; printf '\x1a'; } >out.ans)

case_ selfapp "append mode: the input is the output" "out.ans +./out.ans"
(cd "$work/native/selfapp"; crlf "old" >out.ans)

case_ stdin "append mode from the standard input" "out.ans +" in.txt
(cd "$work/native/stdin"; crlf "old" >out.ans; printf 'from\r\nstandard input\r\n' >in.txt)

case_ noplus "a second argument without + is list mode" "out.ans extra"
(cd "$work/native/noplus"; crlf "x" >x.txt; crlf "x.txt" >tavro.lst)

case_ nodir "run-time error: the output's folder does not exist (3)" "nodir/out.ans"
(cd "$work/native/nodir"; crlf "a.txt" >tavro.lst; crlf "a" >a.txt)

case_ outdir "run-time error: the output is a folder (5)" "out.ans"
(cd "$work/native/outdir"; mkdir out.ans; crlf "a.txt" >tavro.lst; crlf "a" >a.txt)

case_ bigline "list mode: lines longer than a line piece, across a file buffer" "out.ans"
(cd "$work/native/bigline"
  { head -c 3000 /dev/zero | tr '\0' 'a'; printf '\r\n'; head -c 9000 /dev/zero | tr '\0' 'b'; printf '\rc'; } >long.txt
  crlf "long.txt" >tavro.lst)

case_ bigapp "append mode: 20 KB with line ends across the file buffers" "out.ans +big.txt"
(cd "$work/native/bigapp"
  crlf "old" >out.ans
  { head -c 8191 /dev/zero | tr '\0' 'x'; printf '\r\n'; head -c 8190 /dev/zero | tr '\0' 'y'; printf '\r';
    printf '\nz\rw\n'; head -c 4000 /dev/zero | tr '\0' 'v'; } >big.txt)

case_ break "Ctrl-C: ^C at the first console write, status 255" "out.ans" "" ctrlc
(cd "$work/native/break"; crlf "a.txt" >tavro.lst; crlf "a" >a.txt)

# --- natively ---
declare -A native_status
mkdir -p "$work/dos"
for id in "${ids[@]}"; do
  cp -a "$work/native/$id" "$work/dos/"
  status=0
  press=()
  [[ -n ${ctrlc[$id]} ]] && press=(--break)
  (cd "$work/native/$id" && exec "$native" "${press[@]}" "$work/$id.dmp" ${args[$id]} <"${stdin[$id]:-/dev/null}") ||
    status=$?
  native_status[$id]=$status
done

# --- in DOSBox, all cases in one session ---
cp "$dos_build/TAVROT.EXE" "$dos_build/CTRLC.COM" "$work/dos/"
{
  printf '@echo off\r\n'
  for id in "${ids[@]}"; do
    redirect=""
    [[ -n ${stdin[$id]} ]] && redirect=" <${stdin[$id]}"
    before=""
    [[ -n ${ctrlc[$id]} ]] && before=$'\\CTRLC.COM\r\n'
    printf 'cd \\%s\r\ncls\r\n%s\\TAVROT.EXE %s%s\r\ncall \\RC.BAT\r\ncd \\\r\n' "$id" "$before" "${args[$id]}" "$redirect"
  done
} >"$work/dos/RUN.BAT"
"$here/dosbox-run.sh" -t 120 "$work/dos"

# --- compare ---
# The files of a case folder, lower-case names, without the run's own files.
listing() { (cd "$1" && find . -type f ! -iname SCREEN.DMP ! -iname RC.TXT | tr 'A-Z' 'a-z' | sort); }
# The text rows of a screen dump where the two differ, for the log.
show_screens() {
  perl -e 'for $f (@ARGV) { open F, "<:raw", $f; read F, $s{$f}, 4003 }
    ($a, $b) = @ARGV; for $r (0..24) { $x = substr($s{$a}, $r*160, 160); $y = substr($s{$b}, $r*160, 160);
      next if $x eq $y; ($tx = join "", map { substr($x, $_*2, 1) } 0..79) =~ s/[^ -~]/./g;
      ($ty = join "", map { substr($y, $_*2, 1) } 0..79) =~ s/[^ -~]/./g;
      printf "row %2d native: %s\n       dos:    %s\n", $r+1, $tx, $ty }
    printf "cursor native %d,%d hidden %d; dos %d,%d hidden %d\n", unpack("C3", substr($s{$a}, 4000)), unpack("C3", substr($s{$b}, 4000));' "$@"
}
# The place in a run-time error report ("at SSSS:OOOO.") is where the
# failing call lies in each build's own code: it is blanked in both dumps.
unplace() {
  [[ -e $1 ]] || return 0
  perl -e 'open F, "+<:raw", $ARGV[0]; read F, $s, 4003; $t = join "", map { substr($s, $_*2, 1) } 0..1999;
    while ($t =~ /Runtime error \d\d\d at ([0-9A-F]{4}:[0-9A-F]{4})\./g) {
      for $i ($-[1] .. $+[1] - 1) { substr($s, $i*2, 1) = "?" } }
    seek F, 0, 0; print F $s;' "$1"
}
failures=0
for id in "${ids[@]}"; do
  n="$work/native/$id" d="$work/dos/$id" problems=()
  dos_status=$(tr -d '\r\n' <"$d/RC.TXT" 2>/dev/null || echo "none")
  [[ $dos_status == "${native_status[$id]}" ]] || problems+=("exit status: native ${native_status[$id]}, DOS $dos_status")
  if [[ $(listing "$n") != "$(listing "$d")" ]]; then
    problems+=("files: native [$(listing "$n" | tr '\n' ' ')] DOS [$(listing "$d" | tr '\n' ' ')]")
  else
    while read -r f; do
      dos_file=$(cd "$d" && find . -type f -ipath "$f" | head -1)
      cmp -s "$n/$f" "$d/$dos_file" || problems+=("bytes of $f differ")
    done < <(listing "$n")
  fi
  unplace "$work/$id.dmp"
  unplace "$d/SCREEN.DMP"
  if ! cmp -s "$work/$id.dmp" "$d/SCREEN.DMP"; then
    problems+=("text screen differs:"$'\n'"$(show_screens "$work/$id.dmp" "$d/SCREEN.DMP" 2>&1)")
  fi
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    echo "FAIL $id (${what[$id]}):"
    printf '  %s\n' "${problems[@]}"
  else
    echo "ok   $id (${what[$id]})"
  fi
done
((failures == 0))
