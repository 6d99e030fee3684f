#!/usr/bin/env bash
# run-tests.sh BUILD [CTEST OPTIONS...]: runs the build's tests under ctest, then says why each
# skipped program skipped: ctest shows the output of failed tests alone, and a program that skips
# says why in a line "NAME skipped: WHY". Exits with ctest's status.
#
# ctest runs in the background so that a signal ending this script (scripts/with-wine-display.sh
# ends its command with SIGTERM) reaches ctest at once, which ends its tests.
set -uo pipefail
build=$1
shift
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 "$@" &
ctest_pid=$!
trap 'kill -TERM "$ctest_pid" 2>/dev/null' TERM INT HUP
status=0
while :; do
    if wait "$ctest_pid"; then status=0; else status=$?; fi
    # A wait that a signal cut short returns with ctest still running: wait on.
    kill -0 "$ctest_pid" 2>/dev/null || break
done
grep -h -E '^[A-Za-z0-9_]+ skipped: ' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u
exit "$status"
