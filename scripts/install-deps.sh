#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need.
set -euo pipefail
packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsoxr-dev libpng-dev zlib1g-dev console-data clang libclang-rt-14-dev
  xvfb xauth xdotool libavcodec-dev libavformat-dev libswresample-dev libavutil-dev
  nasm dosbox libansilove-dev ansilove emscripten chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
