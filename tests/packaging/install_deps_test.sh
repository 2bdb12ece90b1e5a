#!/usr/bin/env bash
# scripts/install-deps.sh without root and without sudo: it names what is
# missing, says how to install it, and stops with status 1, before apt-get.
#   tests/packaging/install_deps_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A system on which nothing is installed yet, seen by a user who is not root,
# with no sudo and an apt-get that must not be reached.
mkdir "$work/bin"
printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho reached >"%s/apt-get-ran"\n' "$work" >"$work/bin/apt-get"
chmod +x "$work"/bin/*
for tool in bash grep; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
fail() { echo "FAIL: $*"; cat "$work/err"; exit 1; }
for set in programs all; do
  status=0
  [[ $set == all ]] && args=() || args=("$set")
  PATH=$work/bin bash "$root/scripts/install-deps.sh" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
  [[ $status == 1 ]] || fail "$set: status $status, expected 1"
  [[ -e $work/apt-get-ran ]] && fail "$set: apt-get was run"
  grep -q "needs root (there is no sudo)" "$work/err" || fail "$set: does not say why it stops"
  grep -q "apt-get install --no-install-recommends .*libsdl2-dev" "$work/err" || fail "$set: does not name the packages"
done
# The programs set is only what building and running the programs needs.
PATH=$work/bin bash "$root/scripts/install-deps.sh" programs 2>"$work/err" || true
for p in dosbox xvfb clang libgtest-dev libavcodec-dev; do
  grep -qw "$p" "$work/err" && fail "programs: $p is not needed to run the intro"
done
echo "without root and sudo the install step names the packages and stops"
