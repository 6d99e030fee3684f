#!/usr/bin/env bash
# RenderBench.sh BUILD: the final pass of every sample preset, and of a call without frame layers,
# over a 6000 x 4000 photo (RGB 8-bit and 16-bit) through the stand-in host, with no dialog, beside
# the same work's peers on this machine in this run: a plain copy of the image's bytes (CopyBench)
# and libvips' Gaussian blur (sigma 10) of the photo at the same depth, on one thread. Prints
# seconds per preset and the ratio to each peer.
# Every figure is the best of five rounds, and the rounds interleave everything measured (each
# round runs each peer and each preset once), so that a busy spell of a shared machine weighs on
# all of them alike rather than on whichever ran during it.
# Our figure is the start call's own time from the host's log (the host's PNG reading and
# writing are left out); the peers read and write their own in-memory formats. The host's console
# output goes to a file: under Wine every line it echoes to /dev/null costs milliseconds, which
# would be counted in the start call.
set -uo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work="$build/bench-render"
mkdir -p "$work"

# ImageMagick's convert makes the photos: a `convert` earlier on the PATH may be something else.
find_magick() {
    local c
    for c in magick convert-im6.q16 /usr/bin/convert convert; do
        if command -v "$c" >/dev/null 2>&1 && "$c" -version 2>/dev/null | grep -q ImageMagick; then
            command -v "$c"
            return 0
        fi
    done
    return 1
}
if ! command -v vips >/dev/null 2>&1 || ! find_magick >/dev/null || ! command -v bc >/dev/null 2>&1; then
    echo "installing libvips-tools, imagemagick and bc"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q libvips-tools imagemagick bc >/dev/null 2>&1 || true
fi
magick=$(find_magick)
if ! command -v vips >/dev/null 2>&1 || [ -z "$magick" ]; then
    echo "vips or ImageMagick is missing and could not be installed"
    exit 1
fi

# The photos: the bundled sample photo scaled to 6000 x 4000, at 8 and 16 bits.
for depth in 8 16; do
    photo="$work/photo-$depth.png"
    [ -f "$photo" ] || "$magick" "$root/samples/photo.png" -resize '6000x4000!' -depth "$depth" "$photo"
done
for depth in 8 16; do
    [ -f "$work/photo-$depth.v" ] || vips copy "$work/photo-$depth.png" "$work/photo-$depth.v"
done

# The call without frame layers: the first sample's settings with a layer count of 0 (bytes 12-13
# of the stored block) and its layer switched off (byte 2120), the photo at position 0.
python3 - "$root/samples/ellipse-shadow.qvo" "$work/no-layers.qvo" <<'PY' || exit 1
import plistlib, sys
preset = plistlib.load(open(sys.argv[1], 'rb'))
block = bytearray(preset['QuorvelSettings'])
block[12:14] = b'\0\0'
block[2120] = 0
preset['QuorvelSettings'] = bytes(block)
preset['TargetLayerPos'] = 0
plistlib.dump(preset, open(sys.argv[2], 'wb'))
PY

seconds_of() {  # runs the command, prints its wall time in seconds; fails with it
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || return 1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
# keep_best NAME SECONDS: best[NAME] becomes the smaller of the two.
declare -A best
keep_best() {
    [ -n "$2" ] || return 0
    if [ -z "${best[$1]:-}" ] || [ "$(echo "$2 < ${best[$1]}" | bc -l)" = 1 ]; then best[$1]=$2; fi
}
# The start call's seconds of one run of the host, from its log; nothing when it failed.
start_seconds() {
    local preset=$1 depth=$2 name log ms
    name=$(basename "$preset" .qvo)
    log="$work/$name-$depth.log"
    rm -f "$log"
    "$build/wine-run.sh" "$build/bin/QuorvelHost.exe" --plugin "$build/bin/Quorvel.8bf" --settings "$preset" --mode "rgb$depth" \
        --log "$log" "$work/photo-$depth.png" "$work/$name-$depth.png" >"$work/$name-$depth.out" 2>&1
    ms=$(sed -n 's/^ *start answered 0 in \([0-9.]*\) ms.*/\1/p' "$log" 2>/dev/null | tail -1)
    [ -n "$ms" ] && echo "$ms / 1000" | bc -l
}

export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1
presets=("$work/no-layers.qvo" "$root"/samples/*.qvo)
rounds=5
for ((round = 1; round <= rounds; round++)); do
    for depth in 8 16; do
        t=$(seconds_of vips gaussblur "$work/photo-$depth.v" "$work/blur-$depth.v" 10) || { echo "vips failed"; exit 1; }
        keep_best "vips-$depth" "$t"
    done
    copies=$("$build/wine-run.sh" "$build/bin/CopyBench.exe" 2>/dev/null)
    keep_best copy-8 "$(echo "$copies" | sed -n 's/^ *8-bit: \([0-9.]*\) s.*/\1/p')"
    keep_best copy-16 "$(echo "$copies" | sed -n 's/^ *16-bit: \([0-9.]*\) s.*/\1/p')"
    for preset in "${presets[@]}"; do
        for depth in 8 16; do
            keep_best "$(basename "$preset" .qvo)-$depth" "$(start_seconds "$preset" "$depth")"
        done
    done
done
for peer in vips-8 vips-16 copy-8 copy-16; do
    [ -n "${best[$peer]:-}" ] || { echo "no figure for $peer"; exit 1; }
done

echo "peers on 6000 x 4000 RGB, one thread, best of $rounds:"
printf '  vips gaussblur 10:            8-bit %.3f s, 16-bit %.3f s\n' "${best[vips-8]}" "${best[vips-16]}"
printf '  plain copy of the bytes, warm (CopyBench): 8-bit %.4f s, 16-bit %.4f s\n' "${best[copy-8]}" "${best[copy-16]}"
echo
printf '%-22s %-6s %10s %10s %10s\n' preset depth seconds "x copy" "x vips"
status=0
for preset in "${presets[@]}"; do
    name=$(basename "$preset" .qvo)
    for depth in 8 16; do
        t=${best[$name-$depth]:-}
        if [ -z "$t" ]; then
            printf '%-22s %-6s %10s\n' "$name" "$depth" "failed"
            status=1
            continue
        fi
        printf '%-22s %-6s %10.3f %10.1f %10.2f\n' "$name" "$depth" "$t" "$(echo "$t / ${best[copy-$depth]}" | bc -l)" \
            "$(echo "$t / ${best[vips-$depth]}" | bc -l)"
    done
done
exit $status
