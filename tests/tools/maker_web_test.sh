#!/bin/sh
# The page bbsintro-make writes for a board of its own plays what the made
# native program plays: the page's test at 144 Hz (frames, samples and chip
# writes against bbsintro-render) on the made folder and program.
#   maker_web_test.sh BBSINTRO-MAKE BBSINTRO-RENDER TEXTSCREEN-PNG NODE FIXTURES TUNE.hsc
set -eu
make=$1 render=$2 textscreen=$3 node=$4 fixtures=$5 tune=$6
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/maker-web.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$fixtures/sheet.png" "$work/sheet.png"
cp "$tune" "$work/tune.hsc"
cat >"$work/board.txt" <<'BOARD'
scroll "Node 2 - (555) 813-3358 - 24h."
closing "café crème ░▒▓"
closing "╔═╗ node two ╚═╝"
closing "sysop ß"
picture "sheet.png"
music "tune.hsc"
BOARD
"$make" "$work/board.txt" -o "$work/out" >/dev/null
test -f "$work/out/web/bbsintro.wasm"
"$node" --test-name-pattern='at 144 Hz' "$root/tests/pc/web/page_test.mjs" "$work/out/web" "$render" "$textscreen" \
  "$work/out/bbsintro" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
grep -q '^# pass 1$' "$work/log" || { cat "$work/log"; exit 1; }
