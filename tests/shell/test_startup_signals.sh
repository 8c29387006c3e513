#!/bin/bash
# The program ends on Ctrl-C (SIGINT) or SIGTERM at any moment of its start-up: in its first
# second, while it shows the error window of a database it cannot open, during the splash, and
# once its main window runs (then it closes cleanly, exit code 0).
# Usage: test_startup_signals.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp "$build/quorvel" "$home/"
cp "$build"/*.xml "$home/" 2>/dev/null
mkdir -p "$home/Data"
export QT_QPA_PLATFORM=offscreen
failures=0

# start DATABASE(missing|good) SIGNAL DELAY EXPECTED_CODE
start() {
    local database=$1 sig=$2 delay=$3 expected=$4
    rm -f "$home/Data/Datos25.fdb"
    [ "$database" == good ] && cp "$build/tests/template.fdb" "$home/Data/Datos25.fdb"
    "$home/quorvel" >/dev/null 2>&1 &
    local pid=$!
    sleep "$delay"
    kill "-$sig" "$pid"
    # It must be gone within five seconds.
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: $sig after ${delay}s ($database database): the program is still running" >&2
        kill -KILL "$pid"
        failures=$((failures + 1))
        return
    fi
    wait "$pid"
    local rc=$?
    if [ "$rc" != "$expected" ]; then
        echo "FAIL: $sig after ${delay}s ($database database): exit code $rc, expected $expected" >&2
        failures=$((failures + 1))
    fi
}

start missing INT 0.05 130 # the very first instant
start missing INT 0.5 130  # the first second: the error window of the missing database
start good INT 0.5 130     # connecting, splash
start good TERM 1.5 143    # the splash
start good TERM 8 0        # the main window: closed as the user would
[ "$failures" == 0 ] || exit 1
echo PASS
