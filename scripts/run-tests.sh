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

# What the user's runs keep in the user's prefix (QUORVEL_GUARD_PREFIX, when ./quorvel test names
# it): the plug-in's preferences, libraries and logs. The tests have a prefix of their own; a run
# that changed any of these files has reached the user's, and fails.
user_files() {
    local prefix=${QUORVEL_GUARD_PREFIX:-}
    [ -n "$prefix" ] && [ -d "$prefix/drive_c" ] || return 0
    find "$prefix/drive_c/users" "$prefix/drive_c/ProgramData" -path '*Vantrel Software*' -type f \
         -exec sha1sum {} + 2>/dev/null | sort -k2
}
user_before=$(user_files)
# Every process of the tests carries the mark: the user's Wine wrappers refuse to run under it.
export QUORVEL_TEST_RUN=1
started="$build/.tests-started.$$"
: >"$started"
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
user_after=$(user_files)
if [ "$user_before" != "$user_after" ]; then
    if [ "$build/.user-prefix-run" -nt "$started" ]; then
        # apply, demo or bench ran in the user's prefix beside the tests: the change may be theirs.
        echo "run-tests: the user's files in $QUORVEL_GUARD_PREFIX changed while a run of the user's" \
             "(apply, demo or bench) went on beside the tests; they could not be compared" >&2
    else
        echo "run-tests: the tests changed the user's files in $QUORVEL_GUARD_PREFIX:" >&2
        diff <(echo "$user_before") <(echo "$user_after") >&2
        status=1
    fi
fi
rm -f "$started"
exit "$status"
