#!/usr/bin/env bash
# utf8-arguments.sh SOURCE BUILD: the host gets its UTF-8 arguments whole whatever the caller's
# locale. Under the C and POSIX locales Wine would keep seven bits of each byte of the command line,
# and a --ui step naming a caption with a non-ASCII character ("Quorvel 4.6 • Library") would reach
# the host cut short; the build's Wine wrapper reads the arguments as UTF-8. The host echoes a bad
# step as it received it, which shows what arrived.
#
# The hosts run in one display and Wine server of their own, through the tests' Wine wrapper, made
# from the one `./quorvel apply` runs them with: what is tested is the wrapper, and five cold starts
# of a display and a server (each a minute or more on a loaded machine) would only add time for a
# bound to cut short.
set -euo pipefail
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
if [ "${3:-}" != --inside ]; then
    # Under ./quorvel test this script itself runs inside a run: the hosts here have a run of their own.
    unset QUORVEL_WINEPREFIX
    exec bash "$root/scripts/with-wine-display.sh" --tests "$build" bash "${BASH_SOURCE[0]}" "$root" "$build" --inside
fi

for setting in LC_ALL=C LC_ALL=POSIX LANG= LANG=C.UTF-8 LC_ALL=C.UTF-8; do
    # A bound for a host that hangs, generous for a loaded machine (the host answers at once: the
    # bad step ends it before any call of the plug-in).
    status=0
    out=$(env -u LANG -u LC_ALL -u LC_CTYPE "$setting" timeout -k 5 300 "$build/wine-test-run.sh" \
        "$build/bin/QuorvelHost.exe" --plugin "$build/bin/Quorvel.8bf" --about --ui "wait 1; • Ä" 2>&1) || status=$?
    if [ "$status" != 2 ] || ! grep -qF -- "--ui step 2 (• Ä): unknown verb •" <<<"$out"; then
        echo "FAIL: with $setting the host did not get the step whole (status $status):" >&2
        echo "$out" >&2
        exit 1
    fi
done
echo "the arguments arrived whole under every locale"
