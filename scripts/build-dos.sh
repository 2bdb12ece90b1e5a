#!/usr/bin/env bash
# Builds the real-DOS programs by hand: scripts/build-dos.sh [folder, default build-dos]
# A thin wrapper around the DOS build (cmake/dos-toolchain.cmake); the
# native build makes the same in build/dos. With INTRO_PICTURE set to the
# intro's picture (build/intro/picture.pcx, made by the native build) it also
# writes BBSINTRO.EXE with the picture behind its image.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-dos}
picture=()
[[ -n ${INTRO_PICTURE:-} ]] && picture=(-DINTRO_PICTURE="$(realpath "$INTRO_PICTURE")")
cmake -S "$root" -B "$out" --toolchain "$root/cmake/dos-toolchain.cmake" "${picture[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)"
