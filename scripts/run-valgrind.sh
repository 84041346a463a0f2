#!/usr/bin/env bash
# The valgrind job: the unit tests and the fuzz replay under memcheck, built by the valgrind
# preset (in build/valgrind): the default clang build with DWARF 4 debug information, since the
# valgrind of Debian 12 (3.19) gives up on clang 14's DWARF 5. Any memory error or definite or
# indirect leak fails it.
#
# effectpolicy_test runs directly, not through ctest: gtest_discover_tests would start the binary
# once per test, each time paying valgrind's start-up. EFFECTPOLICY_UNDER_VALGRIND tells the tests
# that heap statistics (mallinfo2) are valgrind's, so the tests built on them skip.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

./scripts/install-deps.sh host valgrind
cmake --preset valgrind
cmake --build --preset valgrind -j "$jobs"

memcheck=(valgrind --tool=memcheck --error-exitcode=1 --leak-check=full
          --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
          --track-fds=no --quiet)

echo "== valgrind: effectpolicy_test"
EFFECTPOLICY_UNDER_VALGRIND=1 "${memcheck[@]}" build/valgrind/tests/effectpolicy_test \
    --gtest_brief=1

echo "== valgrind: fuzz replay of the saved inputs"
"${memcheck[@]}" build/valgrind/fuzz/effectpolicy_fuzz_replay tests/testdata fuzz/corpus | tail -n 1
echo "valgrind: no error"
