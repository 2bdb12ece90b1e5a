#!/usr/bin/env bash
# Installs what is needed, builds everything from scratch and runs every test,
# then builds the fuzz targets with clang and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$jobs" --target opl2_fuzz picture_fuzz dosfile_fuzz hsckit_fuzz entries_fuzz
ctest --test-dir build-fuzz --output-on-failure -j"$jobs" -R '_fuzz_bounded$'
