#!/bin/sh
# Makes the README's pictures with the project's own tools:
#   docs/images/intro.png          a frame of the intro at rest, as the window draws it at
#                                  1280x960 (bbsintro-render --png --png-size)
#   docs/images/tavro-status.png   tavro's status screen (textscreen-png)
#   docs/images/web-page.png       the intro's page at rest in headless Chromium
#                                  (scripts/web-screenshot.mjs; when build/web/site is built)
#
#   scripts/readme-pictures.sh [BUILD_DIR]
set -eu
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
images=$root/docs/images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$images"
"$build/bbsintro-render" --max-frames 801 --png 800 --png-size 1280x960 --out "$work" >/dev/null || [ $? -eq 3 ]
cp "$work/frame-800.png" "$images/intro.png"
"$build/textscreen-png" --status-screen "$images/tavro-status.png"
if [ -f "$build/web/site/index.html" ]; then
  NODE_PATH=${NODE_PATH:-/usr/share/nodejs} node "$root/scripts/web-screenshot.mjs" "$build/web/site" "$images/web-page.png" 9
fi
ls -l "$images"
