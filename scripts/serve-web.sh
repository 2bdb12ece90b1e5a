#!/usr/bin/env bash
# Serves the page's folder to this machine only, at http://127.0.0.1:PORT/
#
#   scripts/serve-web.sh [SITE] [PORT]   default SITE build/web/site, PORT 8000 (0: any free port)
#
# It says where it serves on its first line; Ctrl-C stops it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=${1:-$root/build/web/site}
port=${2:-8000}
if [[ ! -f $site/index.html ]]; then
  echo "serve-web: no page in $site (build it with scripts/build-web.sh)" >&2
  exit 1
fi
exec python3 -u -m http.server --bind 127.0.0.1 --directory "$site" "$port"
