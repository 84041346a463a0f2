#!/usr/bin/env bash
# The fuzz job: builds the fuzz preset (clang, libFuzzer, ASan and UBSan, in build/fuzz), replays
# every saved input through both fuzz targets, checks the shipped library on generated files, then
# fuzzes both targets side by side (one core each) for a bounded time.
#
#   scripts/run-fuzz.sh [SECONDS]     fuzz for SECONDS (default 120) after the replay
#   FUZZ_SEED=N                       a fixed libFuzzer seed (default: a fresh one, printed)
#   FUZZ_TARGETS="policy parser_diff" the targets to fuzz (default both)
#
# The targets: policy (effectpolicy_fuzzer) loads each input as the policy file through the
# shipped library; parser_diff (effectpolicy_parser_diff_fuzzer) parses it with the library's
# parser and the platform's and compares the trees; fmt (effectpolicy_fmt_fuzzer, not fuzzed by
# default: FUZZ_TARGETS=fmt) formats it with `effectpolicy fmt` and checks that the formatted text
# loads as the input does and is formatted already.
#
# Saved inputs: tests/testdata (the seed corpus and testdata/bad) and fuzz/corpus (reproducers of
# past findings). New inputs go to build/fuzz/corpus-TARGET, findings to build/fuzz/artifacts-TARGET
# and the log to build/fuzz/fuzzer-TARGET.log. Any finding fails the job; its bytes are printed in
# base64, so a CI log is enough to reproduce it: decode them into fuzz/corpus/<name> and run
# build/fuzz/fuzz/effectpolicy_fuzz_replay (policy) or effectpolicy_parser_diff_replay
# (parser_diff) on it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=${FUZZ_TARGETS:-policy parser_diff}

./scripts/install-deps.sh host clang libclang-rt-14-dev
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

bin=build/fuzz/fuzz
echo "== fuzz: replay of the saved inputs"
"$bin/effectpolicy_fuzz_replay" tests/testdata fuzz/corpus | tail -n 1
"$bin/effectpolicy_parser_diff_replay" tests/testdata fuzz/corpus | tail -n 1
"$bin/effectpolicy_fmt_replay" tests/testdata fuzz/corpus | tail -n 1
echo "== fuzz: the shipped library on generated files, against the platform parser"
"$bin/effectpolicy_generated_files" "${GENERATED_FILES:-1000}"

# fuzz TARGET BINARY MAX_LEN: one libFuzzer run in the background; its pid goes to pids[TARGET].
declare -A pids
fuzz() {
    local target=$1 binary=$2 max_len=$3
    rm -rf "build/fuzz/artifacts-$target"
    mkdir -p "build/fuzz/corpus-$target" "build/fuzz/artifacts-$target"
    local seed_arg=()
    [ -n "${FUZZ_SEED:-}" ] && seed_arg=(-seed="$FUZZ_SEED")
    # -timeout: one input that takes 10 s is a hang. The first corpus directory takes the new
    # inputs.
    "$bin/$binary" "${seed_arg[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len="$max_len" -dict=fuzz/effectpolicy.dict -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts-$target/" \
        "build/fuzz/corpus-$target" tests/testdata fuzz/corpus \
        2> "build/fuzz/fuzzer-$target.log" &
    pids[$target]=$!
}

echo "== fuzz: ${seconds}s of libFuzzer: $targets"
for target in $targets; do
    case $target in
        policy) fuzz policy effectpolicy_fuzzer 4096 ;;
        # The platform parser is quadratic in the number of siblings: 16 KiB inputs take it
        # milliseconds at most.
        parser_diff) fuzz parser_diff effectpolicy_parser_diff_fuzzer 16384 ;;
        fmt) fuzz fmt effectpolicy_fmt_fuzzer 4096 ;;
        *)
            echo "fuzz: no target $target" >&2
            exit 2
            ;;
    esac
done

failed=0
for target in $targets; do
    status=0
    wait "${pids[$target]}" || status=$?
    log=build/fuzz/fuzzer-$target.log
    echo "== fuzz: $target"
    grep -E '^(INFO: Seed|#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$log" || true
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "build/fuzz/artifacts-$target")" ]; then
        tail -n 60 "$log"
        for artifact in "build/fuzz/artifacts-$target"/*; do
            [ -e "$artifact" ] || continue
            echo "== fuzz: $target finding $(basename "$artifact"), base64:"
            base64 "$artifact"
        done
        echo "fuzz: $target FAILED (exit status $status)" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzz: no finding"
