#!/usr/bin/env bash
# Installs the Debian packages that are missing, with apt-get (as root, or
# through sudo):
#   scripts/install-deps.sh            what the build, the tests and the tools need
#   scripts/install-deps.sh programs   only what building and running the programs needs
# Without root and without sudo it names the missing packages and stops.
set -euo pipefail
# bbsintro in its window: the compiler, SDL2 and soxr (the window and its
# sound), libpng (the picture is built from PNG sources), zlib and the
# console font (the text screens).
programs=(build-essential cmake pkg-config libsdl2-dev libsoxr-dev libpng-dev zlib1g-dev console-data)
tests=(libgtest-dev libgmock-dev libbenchmark-dev libavcodec-dev libavformat-dev libswresample-dev libavutil-dev
  clang libclang-rt-14-dev xvfb xauth xdotool nasm dosbox zip unzip libansilove-dev ansilove emscripten
  chromium)
case ${1:-all} in
  programs) packages=("${programs[@]}") ;;
  all) packages=("${programs[@]}" "${tests[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [programs]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing, and installing them needs root (there is no sudo):" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "Run that as root (su -c '...'), then run this command again." >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
