#!/usr/bin/env bash
# ProfileRender.sh BUILD PRESET [MODE]: where the time of one render goes. Runs the stand-in host
# over RenderBench's 6000 x 4000 photo (made by RenderBench.sh; MODE rgb8 or rgb16, default rgb8)
# under `perf record`, then prints the share of the samples of each function of the plug-in and
# of the host, and of every other module as a whole. perf reads no symbols of Windows modules
# here; they come from the modules' own symbol tables (x86_64-w64-mingw32-nm), the module being
# loaded where its image base says, as Wine loads it when nothing is in the way; Wine's own DLLs
# (msvcrt's memset and memmove) are named from theirs. Only the samples from the plug-in's first
# to its last count: the host's reading and writing of the PNG files lie outside.
# Runs inside a virtual display of its own unless it is in one already. Not run by bench/run.sh.
set -uo pipefail
if [ $# -lt 2 ]; then
    echo "usage: ProfileRender.sh BUILD PRESET [MODE]" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
preset=$(readlink -f "$2")
mode=${3:-rgb8}
root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/bench/$(basename "$0")"
if [ -z "${QUORVEL_WINEPREFIX:-}" ]; then
    exec bash "$root/scripts/with-wine-display.sh" "$build" bash "$self" "$build" "$preset" "$mode"
fi
depth=${mode//[a-z]/}
photo="$build/bench-render/photo-$depth.png"
[ -f "$photo" ] || { echo "no $photo: run RenderBench.sh first" >&2; exit 1; }
work="$build/bench-profile"
mkdir -p "$work"
name=$(basename "$preset" .qvo)-$mode
data="$work/$name.perf"
# A first run over the small sample photo starts what Wine starts once for the display (its
# desktop process, whose start forks the host: every page of the host would then fault once more
# on its next write, inside the measured run), and warms the files.
"$build/wine-run.sh" "$build/bin/QuorvelHost.exe" --plugin "$build/bin/Quorvel.8bf" --settings "$preset" --mode "$mode" \
    "$root/samples/photo.png" "$work/$name-warm.png" >"$work/$name-warm.out" 2>&1
perf record -F 2000 -o "$data" -- "$build/wine-run.sh" "$build/bin/QuorvelHost.exe" --plugin "$build/bin/Quorvel.8bf" \
    --settings "$preset" --mode "$mode" --log "$work/$name.log" "$photo" "$work/$name.png" >"$work/$name.out" 2>&1 ||
    { echo "the run failed: $work/$name.out" >&2; exit 1; }
grep -h "start answered" "$work/$name.log" | tail -1
perf script -i "$data" -F time,ip,sym,dso 2>/dev/null >"$work/$name.samples"
python3 - "$work/$name.samples" "$build/bin/Quorvel.8bf" "$build/bin/QuorvelHost.exe" <<'PY'
import bisect, collections, os, re, subprocess, sys

samples_path, *modules = sys.argv[1:]

def symbols(path):
    """The module's functions (address, name), sorted, from its own symbol table."""
    out = subprocess.run(['x86_64-w64-mingw32-nm', '-C', '--defined-only', path], capture_output=True, text=True).stdout
    table = []
    for line in out.splitlines():
        parts = line.split(' ', 2)
        if len(parts) == 3 and parts[1] in 'tT':
            table.append((int(parts[0], 16), parts[2]))
    table.sort()
    return table

# Wine maps a module's image without naming its file to perf: a sample is placed by its address
# among the symbols of the plug-in and the host; Wine's DLLs are named by perf, and read for
# symbols too.
tables = [(os.path.basename(m), symbols(m)) for m in modules]
wine_tables = {}
samples = []
for line in open(samples_path, errors='replace'):
    m = re.match(r'\s*([0-9.]+):\s+([0-9a-f]+)\s+(.*?)\s*\(([^()]*)\)\s*$', line)
    if m:
        samples.append((float(m.group(1)), int(m.group(2), 16), m.group(3), m.group(4)))

def place(ip, sym, dso):
    for module, table in tables:
        if table and table[0][0] <= ip < table[-1][0] + (1 << 16):
            i = bisect.bisect_right(table, (ip, '\uffff')) - 1
            return module, table[i][1]
    if dso.lower().endswith('.dll') and os.path.exists(dso):
        if dso not in wine_tables:
            wine_tables[dso] = symbols(dso)
        table = wine_tables[dso]
        i = bisect.bisect_right(table, (ip, '\uffff')) - 1
        if i >= 0:
            return os.path.basename(dso), table[i][1]
    return os.path.basename(dso), sym if sym and sym != '[unknown]' else '?'

placed = [(t,) + place(ip, sym, dso) for t, ip, sym, dso in samples]
plugin_times = sorted(t for t, module, _ in placed if module == os.path.basename(modules[0]))
# The render is the longest stretch of the plug-in's samples without a gap of 50 ms: the plug-in's
# few samples at its loading and its finish call lie apart from it, with the host's reading and
# writing of the PNG files between.
first, last = (plugin_times[0], plugin_times[-1]) if plugin_times else (0, float('inf'))
if plugin_times:
    start = best = (plugin_times[0], plugin_times[0])
    for before, t in zip(plugin_times, plugin_times[1:]):
        start = (start[0], t) if t - before < 0.05 else (t, t)
        if start[1] - start[0] > best[1] - best[0]:
            best = start
    first, last = best
counts = collections.Counter()
total = 0
for t, module, function in placed:
    if first <= t <= last:
        total += 1
        counts[module + ': ' + function] += 1
print(f'{total} samples over the render ({last - first:.2f} s)')
by_module = collections.Counter()
for name, n in counts.items():
    by_module[name.split(':')[0]] += n
print('by module: ' + ', '.join(f'{m} {100.0 * n / total:.1f}%' for m, n in by_module.most_common(6)))
for name, n in counts.most_common(45):
    print(f'{100.0 * n / total:6.2f}%  {name}')
PY
