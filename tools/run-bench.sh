#!/usr/bin/env bash
# Runs every benchmark in BUILD/bench/ against a copy of the demo database grown to many
# invoices. Builds nothing. A benchmark that cannot complete is reported, the others still run,
# and the run ends with a non-zero status: a figure nobody could take is a failure, not a skip.
#
# Usage: tools/run-bench.sh [BUILD]
#
# The grown database is kept in BUILD/bench/ and grown again only when the schema or the demo
# data generator changed (their checksum is stored beside it).
set -uo pipefail

build="$(cd "${1:-build}" 2>/dev/null && pwd)" || { echo "run-bench: no build folder '${1:-build}'"; exit 1; }
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="$build/quorvel-cli"
invoices="${BENCH_INVOICES:-100000}"
# One grown database per size, so the run at a million does not throw away the usual one.
if [ "$invoices" = 100000 ]; then cache="$build/bench/bench-db.fdb"; else cache="$build/bench/bench-db-$invoices.fdb"; fi
stamp="$cache.stamp"

if [ ! -x "$cli" ]; then
  echo "run-bench: $cli is missing; build first (make build)"
  exit 1
fi
shopt -s nullglob
benches=("$build"/bench/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
  echo "run-bench: no benchmarks in $build/bench"
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench.XXXXXX")" || { echo "run-bench: no temporary folder"; exit 1; }
trap 'rm -rf "$work"' EXIT

want="$( { cat "$here"/src/data/sql/*.sql "$here/src/data/DemoData.cpp" "$here"/src/core/Demo*.cpp; echo "$invoices"; } | md5sum | cut -d' ' -f1)"
if [ ! -f "$cache" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  echo "run-bench: preparing a demo database with $invoices invoices (kept in $cache)"
  rm -f "$cache" "$stamp"
  # The tests' template is the same demo database, unless an older program made it.
  if [ "$build/tests/template.fdb" -nt "$cli" ]; then
    cp "$build/tests/template.fdb" "$work/grow.fdb"
  elif ! "$cli" createdb --demo "$work/grow.fdb" >"$work/createdb.log" 2>&1; then
    cat "$work/createdb.log"
    echo "run-bench: could not create the demo database"
    exit 1
  fi
  start=$(date +%s)
  if ! "$cli" grow-invoices "$work/grow.fdb" "$invoices"; then
    echo "run-bench: could not grow the demo database"
    exit 1
  fi
  echo "run-bench: grown in $(( $(date +%s) - start )) s"
  mkdir -p "$build/bench"
  mv "$work/grow.fdb" "$cache" && echo "$want" > "$stamp"
fi

failed=0
for bench in "${benches[@]}"; do
  [ -x "$bench" ] && [ -f "$bench" ] || continue
  name="$(basename "$bench")"
  # Each benchmark gets its own copy: some write to the database.
  cp "$cache" "$work/run.fdb"
  echo "== $name"
  timeout 1800 "$bench" "$work/run.fdb"
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "run-bench: $name FAILED (exit $rc)"
    failed=$((failed + 1))
  fi
  rm -f "$work/run.fdb"
done
if [ $failed -gt 0 ]; then
  echo "run-bench: $failed benchmark(s) failed"
  exit 1
fi
exit 0
