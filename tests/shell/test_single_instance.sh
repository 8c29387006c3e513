#!/usr/bin/env bash
# A second start of the program while one runs leaves one process: the running copy is asked to
# come to the front and the new one ends.
set -euo pipefail
build="$1"
home="$(mktemp -d)"
cleanup() { [ -n "${first:-}" ] && kill "$first" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
cp "$build/quorvel" "$home/"
cp "$build"/*.xml "$home/"
mkdir -p "$home/Data"
cp "$build/tests/template.fdb" "$home/Data/Datos25.fdb"
export QT_QPA_PLATFORM=offscreen
"$home/quorvel" & first=$!
sleep 5 # connection and splash fade
kill -0 "$first" || { echo "the first copy did not keep running"; exit 1; }
start=$(date +%s)
rc=0; timeout 20 "$home/quorvel" || rc=$?
[ "$rc" -eq 0 ] || { echo "second copy ended with $rc"; exit 1; }
[ $(( $(date +%s) - start )) -lt 5 ] || { echo "second copy did not end at once"; exit 1; }
kill -0 "$first" || { echo "the first copy went away"; exit 1; }
count=$(pgrep -fc "^$home/quorvel" || true)
[ "$count" -eq 1 ] || { echo "expected one running copy, found $count"; exit 1; }
echo "one copy running"
