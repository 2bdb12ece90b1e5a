#!/usr/bin/env bash
# scripts/serve-web.sh: serves a folder's files on a free port, and a port
# that is taken or no port at all is one line of error and status 1.
set -euo pipefail
serve=$1
work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/site"
echo '<p>the page</p>' >"$work/site/index.html"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$serve" "$work/site" 0 >"$work/out" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q 'port [0-9]' "$work/out" && break
  sleep 0.05
done
port=$(grep -o '127\.0\.0\.1 port [0-9]*' "$work/out" | awk '{print $3}')
[[ -n $port ]] || fail "no port on the first line: $(cat "$work/out")"
python3 -c "import sys, urllib.request; sys.exit(urllib.request.urlopen('http://127.0.0.1:$port/').read() != b'<p>the page</p>\n')" ||
  fail "the page is not served"

for bad in "$port" abc 65536; do
  status=0
  "$serve" "$work/site" "$bad" >"$work/bad" 2>&1 || status=$?
  [[ $status == 1 ]] || fail "port $bad: status $status"
  [[ $(wc -l <"$work/bad") == 1 && $(cat "$work/bad") == serve-web:* ]] || fail "port $bad: $(cat "$work/bad")"
  [[ $bad != "$port" ]] || grep -q 'in use' "$work/bad" || fail "a taken port: $(cat "$work/bad")"
done
echo ok
