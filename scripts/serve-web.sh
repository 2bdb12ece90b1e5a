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
if [[ ! $port =~ ^[0-9]{1,5}$ ]] || ((10#$port > 65535)); then
  echo "serve-web: $port is no port (0 to 65535; 0 takes any free one)" >&2
  exit 1
fi
exec python3 -u - "$site" "$((10#$port))" <<'PY'
import functools, http.server, sys
site, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as e:
    sys.exit(f"serve-web: cannot serve at 127.0.0.1 port {port}: {e.strerror}; "
             "give another port (scripts/serve-web.sh SITE PORT, 0 for any free one)")
host, port = server.server_address[:2]
print(f"Serving HTTP on {host} port {port} (http://{host}:{port}/) ...")
try:
    server.serve_forever()
except KeyboardInterrupt:
    print("\nKeyboard interrupt received, exiting.")
PY
