#!/usr/bin/env bash
# CompareRenders.sh BASE_BUILD NEW_BUILD: the byte check of a change that must leave every result
# as it was (a faster loop, other compiler options). Renders every sample preset (samples/*.qvo)
# in all six image modes over the sample photo with each build's own stand-in host and plug-in,
# and compares the output pictures byte for byte. A CMYK document's picture is only its RGB
# rendering, so where the new build's host can write the document's raw planes (--planes-out)
# those are compared as well, the new host running each build's plug-in.
# Prints each difference and a summary; exits 1 when anything differs or a render fails.
# Runs inside a virtual display of its own (the new build's) unless it is in one already.
set -uo pipefail
if [ $# -ne 2 ]; then
    echo "usage: CompareRenders.sh BASE_BUILD NEW_BUILD" >&2
    exit 2
fi
base=$(cd "$1" && pwd) || exit 2
new=$(cd "$2" && pwd) || exit 2
root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/bench/$(basename "$0")"
if [ -z "${QUORVEL_WINEPREFIX:-}" ]; then
    exec bash "$root/scripts/with-wine-display.sh" "$new" bash "$self" "$base" "$new"
fi
for build in "$base" "$new"; do
    for file in bin/QuorvelHost.exe bin/Quorvel.8bf; do
        [ -f "$build/$file" ] || { echo "$build has no $file" >&2; exit 2; }
    done
done

work="$new/compare-renders"
rm -rf "$work"
mkdir -p "$work/base" "$work/new"
photo="$root/samples/photo.png"
modes="gray8 gray16 rgb8 rgb16 cmyk8 cmyk16"
raw=0
"$new/wine-run.sh" "$new/bin/QuorvelHost.exe" --help 2>&1 | grep -q -- --planes-out && raw=1

# render SIDE HOST_BUILD PLUGIN_BUILD PRESET MODE OUTPUT [OPTIONS...]: one run, its log beside
# its output; a failed run leaves a .failed file.
render() {
    local side=$1 host=$2 plugin=$3 preset=$4 mode=$5 output=$6
    shift 6
    "$new/wine-run.sh" "$host/bin/QuorvelHost.exe" --plugin "$plugin/bin/Quorvel.8bf" --settings "$preset" \
        --mode "$mode" "$@" "$photo" "$output" >"$output.log" 2>&1 || touch "$output.failed"
}

# Three runs at a time: the machine is shared.
running=0
queue() {
    "$@" &
    running=$((running + 1))
    if [ "$running" -ge 3 ]; then
        wait -n
        running=$((running - 1))
    fi
}

presets=("$root"/samples/*.qvo)
for preset in "${presets[@]}"; do
    name=$(basename "$preset" .qvo)
    for mode in $modes; do
        queue render base "$base" "$base" "$preset" "$mode" "$work/base/$name-$mode.png"
        queue render new "$new" "$new" "$preset" "$mode" "$work/new/$name-$mode.png"
        if [ "$raw" = 1 ]; then
            queue render base "$new" "$base" "$preset" "$mode" "$work/base/$name-$mode.raw.png" \
                --planes-out "$work/base/$name-$mode.planes"
            queue render new "$new" "$new" "$preset" "$mode" "$work/new/$name-$mode.raw.png" \
                --planes-out "$work/new/$name-$mode.planes"
        fi
    done
done
wait

compared=0
differ=0
failed=0
for preset in "${presets[@]}"; do
    name=$(basename "$preset" .qvo)
    for mode in $modes; do
        files=("$name-$mode.png")
        [ "$raw" = 1 ] && files+=("$name-$mode.planes")
        for file in "${files[@]}"; do
            a="$work/base/$file" b="$work/new/$file"
            run_a="$a" run_b="$b"
            [ "${file%.planes}" != "$file" ] && run_a="$work/base/$name-$mode.raw.png" run_b="$work/new/$name-$mode.raw.png"
            if [ -e "$run_a.failed" ] || [ -e "$run_b.failed" ] || [ ! -s "$a" ] || [ ! -s "$b" ]; then
                echo "FAILED  $file (logs: $run_a.log, $run_b.log)"
                failed=$((failed + 1))
            elif cmp -s "$a" "$b"; then
                compared=$((compared + 1))
            else
                echo "DIFFERS $file: $(cmp -l "$a" "$b" | wc -l) bytes"
                differ=$((differ + 1))
            fi
        done
    done
done
echo "byte check of ${#presets[@]} presets in six modes: $compared outputs identical, $differ differ, $failed failed"
echo "base: $base"
echo "new:  $new"
[ "$differ" = 0 ] && [ "$failed" = 0 ]
