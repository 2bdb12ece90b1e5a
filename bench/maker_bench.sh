#!/bin/bash
# How long bbsintro-make takes for every output but the video (the native
# and DOS programs, the page's folder where there is one, the preview): the
# shipped board (its picture drawn from the art folder) and a board of 255
# characters with a PNG sheet and a tune of its own; 10 runs each, the
# median to quote. Then what each program holds.
#
#   bench/maker_bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/maker-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root/tests/tools/fixtures/board/sheet.png" "$work/"
"$build/hsccompile" "$root/tests/tools/fixtures/board/tune.hsct" "$work/tune.hsc" >/dev/null
text=$(printf 'node one - (555) 813-3358 - 28.8k/ansi. @ %.0s' 1 2 3 4 5 6 7)
printf 'scroll "%s"\nclosing "a"\nclosing "b"\nclosing "c"\npicture "sheet.png"\nmusic "tune.hsc"\n' \
  "${text:0:255}" >"$work/png.txt"
for board in "$root/intro/board.txt" "$work/png.txt"; do
  echo "== $(basename "$board")"
  "$root/bench/median-time.sh" 10 "$build/bbsintro-make" "$board" -o "$work/out"
done
"$build/bbsintro-make" --capacity
