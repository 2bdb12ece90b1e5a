#!/usr/bin/env bash
# Builds the intro for the browser: one folder of static files (the page,
# its scripts, the WebAssembly and the picture) that any web server serves.
#
#   scripts/build-web.sh [SITE]      the folder, build/web/site; SITE: a copy there too
#
# It builds the native build's picture and the web build (build/web, with
# Emscripten's prebuilt system libraries as Debian ships them), so nothing
# is written outside build/ and the temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -f $root/build/CMakeCache.txt ]] || cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! grep -q '^PC_HAVE_EMSCRIPTEN' "$root/build/CMakeCache.txt" 2>/dev/null && ! command -v emcmake >/dev/null; then
  echo "build-web: emcmake not found (Debian's emscripten package)" >&2
  exit 1
fi
cmake --build "$root/build" --target web_page
if [[ $# -ge 1 ]]; then
  mkdir -p "$1"
  cp "$root"/build/web/site/* "$1"/
  echo "the page's folder: $1"
else
  echo "the page's folder: build/web/site"
fi
