#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, and the installed programs run
# from there: tests/packaging/install_test.sh BUILD-FOLDER
#  - every installed program has its manual page, and the documents are there;
#  - tavro binds the installed example pack, and without a list points at the
#    installed TAVRO.DOC;
#  - bbsintro-render finds the installed bbsintro beside it and its picture
#    (a frame of the intro at rest, as the build's own binary shows it);
#  - bbsintro-make makes a board's programs from a copy of the installed
#    board file and the installed images;
#  - bbsintro answers --help, and without a display says so (status 1).
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
problems=()
problem() { problems+=("$*"); }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
bin=$prefix/bin doc=$prefix/share/doc/bbsintro man=$prefix/share/man

for program in "$bin"/*; do
  name=${program##*/}
  section=1
  [[ $name == bbsintro ]] && section=6
  [[ -f $man/man$section/$name.$section ]] || problem "$name: no manual page in section $section"
done
for f in TAVRO.DOC BBSINTRO.DOC README.md CHANGES-FROM-ORIGINAL.md examples/TAVRO.LST; do
  [[ -f $doc/$f ]] || problem "$f is not installed"
done

# tavro: the example pack, then a folder without a list.
mkdir "$work/pack" "$work/empty"
cp "$doc"/examples/* "$work/pack/"
(cd "$work/pack" && "$bin/tavro" COLL.ANS >/dev/null 2>&1) || problem "tavro on the example pack: status $?"
[[ $(grep -c 'cut here' "$work/pack/COLL.ANS" 2>/dev/null) == 3 ]] || problem "tavro: COLL.ANS does not hold three blocks"
status=0
(cd "$work/empty" && "$bin/tavro" COLL.ANS >"$work/out" 2>"$work/err") || status=$?
[[ $status == 2 ]] || problem "tavro without a list: status $status, expected 2"
grep -q "TAVRO.LST does not exist, please read TAVRO.DOC" "$work/out" || problem "tavro without a list: no message on the screen"
grep -qF "tavro: TAVRO.DOC tells what tavro.lst holds: $doc/TAVRO.DOC" "$work/err" ||
  problem "tavro without a list does not point at the installed TAVRO.DOC: $(cat "$work/err")"

# bbsintro-render: the installed bbsintro's picture, frame 800 at rest.
if [[ -x $bin/bbsintro-render ]]; then
  status=0
  "$bin/bbsintro-render" --max-frames 801 --log "$work/installed.log" >/dev/null 2>&1 || status=$?
  [[ $status == 3 ]] || problem "installed bbsintro-render: status $status, expected 3"
  "$build/bbsintro-render" --max-frames 801 --log "$work/built.log" >/dev/null 2>&1 || true
  [[ -s $work/installed.log ]] && cmp -s "$work/installed.log" "$work/built.log" ||
    problem "the installed bbsintro shows other frames than the built one (its picture?)"
fi

# bbsintro-make: the installed board file, copied to a folder of the user's,
# from the installed images.
if [[ -x $bin/bbsintro-make ]]; then
  mkdir "$work/myboard"
  cp "$doc/examples/board.txt" "$work/myboard/board.txt" || problem "the board file is not installed"
  "$bin/bbsintro-make" "$work/myboard/board.txt" -o "$work/made" >/dev/null 2>&1 || problem "installed bbsintro-make: status $?"
  for f in bbsintro BBSINTRO.EXE preview.png; do
    [[ -s $work/made/$f ]] || problem "installed bbsintro-make did not make $f"
  done
fi

if [[ -x $bin/bbsintro ]]; then
  "$bin/bbsintro" --help >/dev/null || problem "installed bbsintro --help: status $?"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$bin/bbsintro" >/dev/null 2>"$work/err" || status=$?
  [[ $status == 1 ]] && grep -q "there is no display" "$work/err" ||
    problem "installed bbsintro without a display: status $status, $(cat "$work/err")"
fi

if ((${#problems[@]})); then
  printf 'FAIL: %s\n' "${problems[@]}"
  exit 1
fi
echo "installed under a temporary prefix; the installed programs ran"
