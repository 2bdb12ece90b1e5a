#!/usr/bin/env bash
# Writes the archives for DOS users: DIST/BBSINTRO.ZIP and DIST/TAVRO.ZIP.
#   scripts/package.sh [DOS-BUILD-FOLDER [DIST]]
# DOS-BUILD-FOLDER holds BBSINTRO.EXE and TAVRO.EXE (default build/dos, built
# first through build/ when it is not given); DIST defaults to dist/.
#
# Everything inside is as DOS expects it: 8.3 names in capitals, text in code
# page 437 with CR LF line ends, a Ctrl-Z behind the last line of the DOC
# files and the list (as the DOS editors of the time left it; FILE_ID.DIZ has
# none, board software shows it as it stands). The files and the archives
# carry one fixed time and fixed attributes, and zip stores no extra fields,
# so two runs give the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -n ${1:-} ]]; then
  dos=$(cd "$1" && pwd)
else
  dos=$root/build/dos
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" -j"$(nproc)" --target dos_programs >/dev/null
fi
dist=$(mkdir -p "${2:-$root/dist}" && cd "${2:-$root/dist}" && pwd)
for f in BBSINTRO.EXE TAVRO.EXE; do
  [[ -f $dos/$f ]] || { echo "package.sh: $dos/$f is missing" >&2; exit 1; }
done

export TZ=UTC
stamp='1996-03-14 12:00:00'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# text SOURCE NAME [ctrl-z]: SOURCE (UTF-8, LF) as a DOS text file NAME.
text() {
  iconv -f UTF-8 -t CP437 "$1" | sed 's/$/\r/' >"$2"
  if [[ ${3:-} == ctrl-z ]]; then printf '\032' >>"$2"; fi
}

# archive NAME FILES...: the files of $work/NAME, in this order, as DIST/NAME.ZIP.
archive() {
  local name=$1
  shift
  (cd "$work/$name"
    chmod 644 "$@"
    touch -d "$stamp" "$@"
    rm -f "$work/$name.ZIP"
    zip -q -X -k -9 "$work/$name.ZIP" "$@")
  touch -d "$stamp" "$work/$name.ZIP"
  mv "$work/$name.ZIP" "$dist/$name.ZIP"
}

mkdir "$work/BBSINTRO" "$work/TAVRO"

cp "$dos/BBSINTRO.EXE" "$work/BBSINTRO/"
text "$root/packaging/BBSINTRO.DOC" "$work/BBSINTRO/BBSINTRO.DOC" ctrl-z
text "$root/packaging/bbsintro.diz" "$work/BBSINTRO/FILE_ID.DIZ"
archive BBSINTRO FILE_ID.DIZ BBSINTRO.EXE BBSINTRO.DOC

cp "$dos/TAVRO.EXE" "$work/TAVRO/"
text "$root/packaging/TAVRO.DOC" "$work/TAVRO/TAVRO.DOC" ctrl-z
text "$root/packaging/tavro.diz" "$work/TAVRO/FILE_ID.DIZ"
# The example list is a DOS text file already; the logos are ANSI art as
# their editor saved it (one with its SAUCE record behind a Ctrl-Z).
tr -d '\032' <"$root/collection/examples/TAVRO.LST" >"$work/TAVRO/TAVRO.LST"
printf '\032' >>"$work/TAVRO/TAVRO.LST"
logos=(DEEPORB.ANS PLANET.ANS NODES.ANS)
for f in "${logos[@]}"; do cp "$root/collection/examples/$f" "$work/TAVRO/"; done
archive TAVRO FILE_ID.DIZ TAVRO.EXE TAVRO.DOC TAVRO.LST "${logos[@]}"

echo "$dist/BBSINTRO.ZIP $dist/TAVRO.ZIP"
