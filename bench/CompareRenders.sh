#!/usr/bin/env bash
# CompareRenders.sh BASE_BUILD NEW_BUILD: the byte check of a change that must leave every result
# as it was (a faster loop, other compiler options). Renders every sample preset (samples/*.qvo)
# in all six image modes with each build's own stand-in host and plug-in, over the sample photo
# and over a 3000 x 2000 photo (frames are magnified there, which takes the B-spline sampler),
# each with the host's own tile and with a small odd one (tile edges), and compares the output
# pictures byte for byte. A CMYK document's picture is only its RGB rendering, so where the new
# build's host can write the document's raw planes (--planes-out) those are compared as well, the
# new host running each build's plug-in.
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
# The large photo: smooth gradients with noise over them, drawn with the standard library alone,
# kept beside the work folder for the next check.
large="$new/compare-renders-photo.png"
if [ ! -s "$large" ]; then
    python3 - "$large" <<'PY' || exit 2
import random, struct, sys, zlib
width, height = 3000, 2000
noise = random.Random(5).randbytes(width * 3 + 4096)
rows = []
for y in range(height):
    shift = (y * 7919) % 4096
    row = bytearray(noise[shift:shift + width * 3])
    base = y * 255 // height
    for x in range(0, width * 3, 3):
        row[x] = (row[x] // 4 + base) & 255
        row[x + 1] = (row[x + 1] // 4 + x * 255 // (width * 3)) & 255
    rows.append(b"\0" + bytes(row))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
PY
fi
# Each case: a photo and a host tile ("default": the host's own).
cases=("$root/samples/photo.png:default" "$root/samples/photo.png:97" "$large:default" "$large:97")
modes="gray8 gray16 rgb8 rgb16 cmyk8 cmyk16"
raw=0
"$new/wine-run.sh" "$new/bin/QuorvelHost.exe" --help 2>&1 | grep -q -- --planes-out && raw=1

# render SIDE HOST_BUILD PLUGIN_BUILD PRESET MODE CASE OUTPUT [OPTIONS...]: one run, its log beside
# its output; a failed run leaves a .failed file.
render() {
    local side=$1 host=$2 plugin=$3 preset=$4 mode=$5 case=$6 output=$7
    shift 7
    local photo=${case%:*} tile=${case##*:}
    local options=()
    [ "$tile" = default ] || options=(--tile "$tile")
    "$new/wine-run.sh" "$host/bin/QuorvelHost.exe" --plugin "$plugin/bin/Quorvel.8bf" --settings "$preset" \
        --mode "$mode" "${options[@]}" "$@" "$photo" "$output" >"$output.log" 2>&1 || touch "$output.failed"
}
# The name of a case's outputs: the photo's and the tile's.
case_name() { local photo=${1%:*}; echo "$(basename "$photo" .png)-${1##*:}"; }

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
    for case in "${cases[@]}"; do
        name=$(basename "$preset" .qvo)-$(case_name "$case")
        for mode in $modes; do
            queue render base "$base" "$base" "$preset" "$mode" "$case" "$work/base/$name-$mode.png"
            queue render new "$new" "$new" "$preset" "$mode" "$case" "$work/new/$name-$mode.png"
            if [ "$raw" = 1 ]; then
                queue render base "$new" "$base" "$preset" "$mode" "$case" "$work/base/$name-$mode.raw.png" \
                    --planes-out "$work/base/$name-$mode.planes"
                queue render new "$new" "$new" "$preset" "$mode" "$case" "$work/new/$name-$mode.raw.png" \
                    --planes-out "$work/new/$name-$mode.planes"
            fi
        done
    done
done
wait

compared=0
differ=0
failed=0
# check BASE_FILE NEW_FILE RUN_A RUN_B LABEL: one output of the two builds, counted.
check() {
    local a=$1 b=$2 run_a=$3 run_b=$4 label=$5
    if [ -e "$run_a.failed" ] || [ -e "$run_b.failed" ] || [ ! -s "$a" ] || [ ! -s "$b" ]; then
        echo "FAILED  $label (logs: $run_a.log, $run_b.log)"
        failed=$((failed + 1))
    elif cmp -s "$a" "$b"; then
        compared=$((compared + 1))
    else
        echo "DIFFERS $label: $(cmp -l "$a" "$b" | wc -l) bytes"
        differ=$((differ + 1))
    fi
}
for preset in "${presets[@]}"; do
    for case in "${cases[@]}"; do
        name=$(basename "$preset" .qvo)-$(case_name "$case")
        for mode in $modes; do
            check "$work/base/$name-$mode.png" "$work/new/$name-$mode.png" \
                "$work/base/$name-$mode.png" "$work/new/$name-$mode.png" "$name-$mode.png"
            [ "$raw" = 1 ] || continue
            check "$work/base/$name-$mode.planes" "$work/new/$name-$mode.planes" \
                "$work/base/$name-$mode.raw.png" "$work/new/$name-$mode.raw.png" "$name-$mode.planes"
        done
    done
done
echo "byte check of ${#presets[@]} presets in six modes, ${#cases[@]} photo and tile cases each:" \
    "$compared outputs identical, $differ differ, $failed failed"
echo "base: $base"
echo "new:  $new"
[ "$differ" = 0 ] && [ "$failed" = 0 ]
