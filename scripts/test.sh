#!/usr/bin/env bash
# Installs what is needed, builds everything from scratch (the native build
# makes the DOS programs in build/dos by itself) and runs every test, then
# makes the fuzz build (clang, instrumented) and runs each fuzz target for a
# bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPC_FUZZ=ON
cmake --build build-fuzz -j"$jobs" --target opl2_fuzz picture_fuzz dosfile_fuzz hsckit_fuzz entries_fuzz
ctest --test-dir build-fuzz --output-on-failure -j"$jobs" -R '_fuzz_bounded$'
