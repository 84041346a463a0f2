#!/usr/bin/env bash
# The fuzz job: builds the fuzz preset (clang, libFuzzer, ASan and UBSan, in build/fuzz), replays
# every saved input, then fuzzes for a bounded time.
#
#   scripts/run-fuzz.sh [SECONDS]     fuzz for SECONDS (default 120) after the replay
#   FUZZ_SEED=N                       a fixed libFuzzer seed (default: a fresh one, printed)
#
# Saved inputs: tests/testdata (the seed corpus and testdata/bad) and fuzz/corpus (reproducers of
# past findings). New inputs go to build/fuzz/corpus, findings to build/fuzz/artifacts. Any
# finding fails the job; its bytes are printed in base64, so a CI log is enough to reproduce it:
# decode them into fuzz/corpus/<name> and run build/fuzz/fuzz/effectpolicy_fuzz_replay on it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

./scripts/install-deps.sh host clang libclang-rt-14-dev
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

bin=build/fuzz/fuzz
echo "== fuzz: replay of the saved inputs"
"$bin/effectpolicy_fuzz_replay" tests/testdata fuzz/corpus | tail -n 1

echo "== fuzz: ${seconds}s of libFuzzer"
rm -rf build/fuzz/artifacts
mkdir -p build/fuzz/corpus build/fuzz/artifacts
seed_arg=()
[ -n "${FUZZ_SEED:-}" ] && seed_arg=(-seed="$FUZZ_SEED")
status=0
# -timeout: one input that takes 10 s is a hang. The first corpus directory takes the new inputs.
"$bin/effectpolicy_fuzzer" "${seed_arg[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=4096 -dict=fuzz/effectpolicy.dict -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ \
    build/fuzz/corpus tests/testdata fuzz/corpus 2> build/fuzz/fuzzer.log || status=$?
grep -E '^(INFO: Seed|#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' build/fuzz/fuzzer.log || true
if [ "$status" -ne 0 ] || [ -n "$(ls -A build/fuzz/artifacts)" ]; then
    tail -n 60 build/fuzz/fuzzer.log
    for artifact in build/fuzz/artifacts/*; do
        [ -e "$artifact" ] || continue
        echo "== fuzz: finding $(basename "$artifact"), base64:"
        base64 "$artifact"
    done
    echo "fuzz: FAILED (exit status $status)" >&2
    exit 1
fi
echo "fuzz: no finding"
