#!/usr/bin/env bash
# Builds the intro for the browser: one folder of static files (the page,
# its scripts, the WebAssembly and the picture) that any web server serves.
#
#   scripts/build-web.sh [SITE]      default SITE: build/web/site
#
# The picture comes from the native build (build/, its intro_picture
# target); INTRO_PICTURE=FILE takes another. Emscripten's prebuilt system
# libraries are used as Debian ships them, so nothing is written outside
# build/ and the temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
site=${1:-build/web/site}
picture=${INTRO_PICTURE:-}
if [[ -z $picture ]]; then
  [[ -f build/CMakeCache.txt ]] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target intro_picture >/dev/null
  picture=build/intro/picture.pcx
fi
# Emscripten's optimiser runs on node and finds its modules here on Debian.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S pc/web -B build/web -DINTRO_PICTURE_PCX="$(realpath "$picture")" >/dev/null
cmake --build build/web -j"$(nproc)"
if [[ $(realpath -m "$site") != $(realpath -m build/web/site) ]]; then
  mkdir -p "$site"
  cp build/web/site/* "$site"/
fi
echo "the page's folder: $site"
