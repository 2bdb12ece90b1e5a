#!/usr/bin/env bash
# Installs what is needed, builds the intro and runs it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh programs
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target bbsintro
exec build/bbsintro "$@"
