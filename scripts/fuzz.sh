#!/usr/bin/env bash
# The fuzz targets (fuzz/), built natively with clang, libFuzzer and the sanitizers; no Wine.
#   fuzz.sh run SECONDS [TARGET...]   fuzz each target for SECONDS, three at a time; report
#                                     executions, coverage and crashes; fail on any crash
#   fuzz.sh check                     each target over its corpus and a short run bounded by its
#                                     count of inputs, for the test command
#   fuzz.sh build                     build the targets and their seeds only
# A crash leaves its input under fuzz/crashes/TARGET/; the inputs that found faults live on in
# fuzz/corpus/TARGET/, which every check replays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${QUORVEL_FUZZ_JOBS:-3}

build_targets() {
    mkdir -p "$build"
    if [ ! -f "$build/build.ninja" ]; then
        CXX=clang++-14 cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" -j "$jobs" >/dev/null
    python3 "$root/fuzz/make-seeds.py" "$root" "$build/seeds" "$build/make-frame-seeds"
}

targets() {
    if [ $# -gt 0 ]; then printf '%s\n' "$@"; else cut -d' ' -f1 "$build/targets.txt"; fi
}

# The options every run of target $1 shares: the dictionary of what it reads.
options_of() {
    case "$1" in
        property_list | preset | preferences | categories | batch_settings) echo "-dict=$root/fuzz/dictionaries/property-list.dict" ;;
        parameter_block | host_descriptor) echo "-dict=$root/fuzz/dictionaries/parameter-block.dict" ;;
    esac
}

# Fuzzes target $1 for $2 seconds; its log in $build/logs/$1.log. New inputs go to a working
# corpus in the build folder; the kept corpus and the seeds are read only.
fuzz_one() {
    local name=$1 seconds=$2
    local work="$build/work/$name" crashes="$root/fuzz/crashes/$name"
    mkdir -p "$work" "$crashes" "$root/fuzz/corpus/$name" "$build/seeds/$name"
    # shellcheck disable=SC2046
    "$build/fuzz_$name" $(options_of "$name") -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
        -report_slow_units=60 -max_len=1048576 -print_final_stats=1 -artifact_prefix="$crashes/" \
        "$work" "$root/fuzz/corpus/$name" "$build/seeds/$name" >"$build/logs/$name.log" 2>&1
}

# One line for target $1 from its log: executions, coverage, features, crashes.
report_one() {
    local name=$1 log="$build/logs/$1.log" status=$2
    local runs cov ft crashes
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    # Slow inputs are kept as well, but only faults count: crashes, hangs, memory and leaks.
    crashes=$(find "$root/fuzz/crashes/$name" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
        -o -name 'leak-*' \) 2>/dev/null | wc -l)
    printf '%-22s executions %-12s coverage %-6s features %-7s crashes %s%s\n' "$name" "${runs:-?}" "${cov:-?}" \
        "${ft:-?}" "$crashes" "$([ "$status" -eq 0 ] || echo "  FAILED (see $log)")"
}

run() {
    local seconds=${1:-180}
    shift || true
    build_targets
    mkdir -p "$build/logs"
    local names=() pids=() failed=0 i
    mapfile -t names < <(targets "$@")
    declare -A status
    for ((i = 0; i < ${#names[@]}; i += jobs)); do
        pids=()
        for name in "${names[@]:i:jobs}"; do
            fuzz_one "$name" "$seconds" &
            pids+=("$!")
        done
        local j=0
        for name in "${names[@]:i:jobs}"; do
            if wait "${pids[$j]}"; then status[$name]=0; else status[$name]=1; failed=1; fi
            j=$((j + 1))
        done
    done
    for name in "${names[@]}"; do report_one "$name" "${status[$name]}"; done
    return $failed
}

# Replays every kept and seed input, then a short run of a fixed count of new inputs (no clock:
# a loaded machine takes longer, and finds the same).
check() {
    build_targets
    mkdir -p "$build/logs"
    local failed=0 name runs
    while read -r name runs; do
        local scratch="$build/check/$name"
        rm -rf "$scratch" && mkdir -p "$scratch" "$root/fuzz/corpus/$name" "$build/seeds/$name"
        # shellcheck disable=SC2046
        if ! "$build/fuzz_$name" $(options_of "$name") -runs="$runs" -seed=1 -timeout=60 -rss_limit_mb=2560 \
                -max_len=1048576 -artifact_prefix="$scratch/" "$scratch" "$root/fuzz/corpus/$name" \
                "$build/seeds/$name" >"$build/logs/check-$name.log" 2>&1; then
            echo "fuzz target $name failed over its corpus:" >&2
            tail -40 "$build/logs/check-$name.log" >&2
            failed=1
        else
            echo "fuzz target $name: corpus and $runs new inputs clean"
        fi
    done <"$build/targets.txt"
    return $failed
}

cmd=${1:-check}
shift || true
case "$cmd" in
    run) run "$@" ;;
    check) check ;;
    build) build_targets ;;
    *) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
