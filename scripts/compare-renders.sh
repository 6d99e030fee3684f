#!/usr/bin/env bash
# compare-renders.sh BUILD REFERENCE.8bf: renders every sample preset in all six modes through the
# stand-in host with the build's plug-in and with REFERENCE.8bf (a plug-in built from an earlier
# commit, kept aside), over the sample photo and over a 3000 x 2000 photo (frames magnified there
# take the B-spline sampler) and with a small host tile (tile edges), and compares the output bytes.
# Prints one line a render that differs and exits 1 when any does. A speed-up of the render keeps
# its output to the byte: this is the check over whole images that the unit tests' cases stand for.
#
#   bash scripts/with-wine-display.sh build bash scripts/compare-renders.sh build /path/Quorvel-ref.8bf
set -uo pipefail
build=$(cd "$1" && pwd)
reference=$(readlink -f "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work="$build/compare-renders"
mkdir -p "$work"

# The large photo: 3000 x 2000 of smooth gradients with noise over them, drawn with the standard
# library (no image tool needed); frames are magnified over it.
photos=("$root/samples/photo.png" "$work/photo-large.png")
if [ ! -f "$work/photo-large.png" ]; then
    python3 - "$work/photo-large.png" <<'PY' || exit 1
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

render() {  # render PLUGIN PRESET MODE PHOTO OUT [host options...]
    local plugin=$1 preset=$2 mode=$3 photo=$4 out=$5
    shift 5
    "$build/wine-run.sh" "$build/bin/QuorvelHost.exe" --plugin "$plugin" --settings "$preset" --mode "$mode" \
        "$@" "$photo" "$out" >"$out.log" 2>&1
}

status=0
count=0
for preset in "$root"/samples/*.qvo; do
    name=$(basename "$preset" .qvo)
    for mode in gray8 gray16 rgb8 rgb16 cmyk8 cmyk16; do
        for photo in "${photos[@]}"; do
            size=$(basename "$photo" .png)
            for tile in default 97; do
                options=()
                [ "$tile" = default ] || options=(--tile "$tile")
                ours="$work/$name-$mode-$size-$tile.png"
                theirs="$work/$name-$mode-$size-$tile-reference.png"
                render "$build/bin/Quorvel.8bf" "$preset" "$mode" "$photo" "$ours" "${options[@]}"
                a=$?
                render "$reference" "$preset" "$mode" "$photo" "$theirs" "${options[@]}"
                b=$?
                count=$((count + 1))
                if [ $a -ne $b ]; then
                    echo "DIFFERS (exit $a, reference $b): $name $mode $size tile $tile"
                    status=1
                elif [ $a -ne 0 ]; then
                    echo "FAILED in both (exit $a): $name $mode $size tile $tile"
                    status=1
                elif ! cmp -s "$ours" "$theirs"; then
                    echo "DIFFERS: $name $mode $size tile $tile"
                    status=1
                fi
            done
        done
    done
done
[ $status -eq 0 ] && echo "all $count renders are byte for byte the reference's"
exit $status
