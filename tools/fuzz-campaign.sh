#!/usr/bin/env bash
# A fuzzing campaign over every libFuzzer target of the `fuzz` preset's build.
#   bash tools/fuzz-campaign.sh MINUTES
# runs the targets for MINUTES of wall-clock time on every core (two targets at a time on two
# cores, each target the same share), each from a working corpus of its own outside the tree
# (kept between campaigns), then merges what the campaign found that covers anything new,
# minimised by libFuzzer's -set_cover_merge=1, into tests/fuzz/found/<target>/ (the seeds'
# folders are written by morvex_fuzz_corpus and stay as it writes them), and prints each
# target's runs (this campaign and every campaign so far) and findings.
#
# Environment: MORVEX_FUZZ_BUILD (default build-fuzz; build it with
# `cmake --preset fuzz && cmake --build build-fuzz`), MORVEX_FUZZ_WORK (default
# ~/.cache/morvex-fuzz), MORVEX_FUZZ_JOBS (default: the number of cores),
# MORVEX_FUZZ_TARGETS (some targets, in the order to run them: "disk edit"; default: all),
# MORVEX_FUZZ_GOAL (a number of runs: each target then runs until its runs so far reach it or
# MINUTES are up, whichever comes first, instead of an equal share; one that has reached it is
# passed over). Runs so far are counted as each fuzzer process ends, so a campaign that is
# stopped early still counts what it ran (and merges it next time).
# An input that breaks an invariant is kept in the working folder's findings/ and named in the
# summary; copy it into tests/fuzz/regressions/<target>/ once the fault is mended. The exit
# status is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 1 || ! $1 =~ ^[0-9]+$ || $1 -eq 0 ]]; then
    echo "usage: tools/fuzz-campaign.sh MINUTES" >&2
    exit 2
fi
minutes=$1
build=${MORVEX_FUZZ_BUILD:-build-fuzz}
work=${MORVEX_FUZZ_WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/morvex-fuzz}
jobs=${MORVEX_FUZZ_JOBS:-$(nproc)}
fuzz=tests/fuzz

goal=${MORVEX_FUZZ_GOAL:-}
if [[ -n $goal && ! $goal =~ ^[0-9]+$ ]]; then
    echo "fuzz-campaign: MORVEX_FUZZ_GOAL must be a number of runs" >&2
    exit 2
fi

targets=()
if [[ -n ${MORVEX_FUZZ_TARGETS:-} ]]; then
    for name in $MORVEX_FUZZ_TARGETS; do
        if [[ ! -x $build/tests/fuzz/morvex_${name}_fuzz ]]; then
            echo "fuzz-campaign: no target $name in $build/tests/fuzz" >&2
            exit 2
        fi
        targets+=("$name")
    done
else
    for binary in "$build"/tests/fuzz/morvex_*_fuzz; do
        [[ -x $binary ]] || continue
        name=${binary##*/morvex_}
        targets+=("${name%_fuzz}")
    done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "fuzz-campaign: no fuzz targets in $build/tests/fuzz; build the fuzz preset first" >&2
    exit 1
fi

runs_so_far() {
    cat "$work/$1/runs" 2>/dev/null || echo 0
}

# Every core busy for the whole campaign: each target gets its share of the core-seconds, or,
# with a goal, as long as it needs within the campaign's time.
deadline=$((SECONDS + minutes * 60))
seconds=$((minutes * 60 * jobs / ${#targets[@]}))
if [[ $seconds -lt 10 ]]; then
    seconds=10
fi
if [[ -n $goal ]]; then
    echo "fuzz-campaign: ${#targets[@]} targets (${targets[*]}) until $goal runs each" \
        "or $minutes min, $jobs at a time"
else
    echo "fuzz-campaign: ${#targets[@]} targets (${targets[*]}), $seconds s each, $jobs at a time"
fi
echo "fuzz-campaign: working corpora in $work"

# Runs one target for its share. A finding stops libFuzzer; the target starts again (the input
# is kept) until its time is up, so one fault does not end the campaign for that target.
run_target() {
    local target=$1
    local binary=$build/tests/fuzz/morvex_${target}_fuzz
    local dir=$work/$target
    mkdir -p "$dir/corpus" "$dir/findings" "$dir/findings-earlier"
    # What earlier campaigns found stays, apart from what this one finds.
    find "$dir/findings" -type f -exec mv -t "$dir/findings-earlier" {} +
    local inputs=("$fuzz/corpus/$target")
    [[ -d $fuzz/found/$target ]] && inputs+=("$fuzz/found/$target")
    [[ -d $fuzz/regressions/$target ]] && inputs+=("$fuzz/regressions/$target")
    local end=$((SECONDS + seconds))
    [[ -n $goal ]] && end=$deadline
    local begun=$SECONDS
    : >"$dir/session.log"
    while [[ $SECONDS -lt $end ]]; do
        local limit=()
        if [[ -n $goal ]]; then
            local left=$((goal - $(runs_so_far "$target")))
            [[ $left -gt 0 ]] || break
            limit=(-runs="$left")
        fi
        local started=$SECONDS
        "$binary" -max_total_time=$((end - SECONDS)) "${limit[@]}" -dict="$fuzz/morvex.dict" \
            -max_len=70000 -print_final_stats=1 -artifact_prefix="$dir/findings/" \
            "$dir/corpus" "${inputs[@]}" >"$dir/last.log" 2>&1 || true
        cat "$dir/last.log" >>"$dir/session.log"
        local ran
        ran=$(awk '/stat::number_of_executed_units/ {s += $NF} END {print s + 0}' "$dir/last.log")
        echo $(($(runs_so_far "$target") + ran)) >"$dir/runs"
        # A fault that strikes at once (in a committed input, say) would only repeat itself.
        if [[ $((SECONDS - started)) -lt 2 ]]; then
            break
        fi
    done
    echo $((SECONDS - begun)) >"$dir/seconds"
}

running=0
for target in "${targets[@]}"; do
    if [[ $running -ge $jobs ]]; then
        wait -n
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
wait

# The new inputs into the committed folder: merged together with what is committed, so that
# only inputs that add coverage to the seeds and the earlier finds are kept.
merge_target() {
    local target=$1
    local binary=$build/tests/fuzz/morvex_${target}_fuzz
    local dir=$work/$target
    local merged=$dir/merge
    rm -rf "$merged"
    mkdir -p "$merged" "$fuzz/found/$target"
    cp "$fuzz/corpus/$target"/* "$fuzz/found/$target"/* "$merged"/ 2>/dev/null || true
    local known
    known=$(ls "$merged")
    "$binary" -set_cover_merge=1 -max_len=70000 "$merged" "$dir/corpus" >"$dir/merge.log" 2>&1
    local added=0
    for file in "$merged"/*; do
        if ! grep -qxF "${file##*/}" <<<"$known"; then
            cp "$file" "$fuzz/found/$target/"
            added=$((added + 1))
        fi
    done
    rmdir "$fuzz/found/$target" 2>/dev/null || true
    rm -rf "$merged"
    echo "$added"
}

found_any=0
printf '%-12s %12s %14s %9s %9s %6s %9s\n' target runs "runs so far" "runs/s" "edges" new findings
for target in "${targets[@]}"; do
    dir=$work/$target
    runs=$(awk '/stat::number_of_executed_units/ {s += $NF} END {print s + 0}' "$dir/session.log")
    total=$(runs_so_far "$target")
    edges=$(grep -oE 'cov: [0-9]+' "$dir/session.log" | tail -1 | cut -d' ' -f2 || true)
    added=$(merge_target "$target")
    findings=$(find "$dir/findings" -type f | wc -l)
    spent=$(cat "$dir/seconds")
    printf '%-12s %12d %14d %9d %9s %6d %9d\n' "$target" "$runs" "$total" \
        $((runs / (spent > 0 ? spent : 1))) "${edges:-?}" "$added" "$findings"
    if [[ $findings -gt 0 ]]; then
        found_any=1
        find "$dir/findings" -type f -printf '    %p\n'
    fi
done
exit $found_any
