#!/usr/bin/env bash
# Checks what `cmake --install` makes of the default preset's build, with nothing set in the
# environment (no LD_LIBRARY_PATH), as a user of the installed files would run them:
#
#   scripts/install-check.sh        (or: make install-check, which builds first)
#
# 1. installs build/default into build/stage;
# 2. runs build/stage/bin/effectpolicy dump, which must print tests/testdata/builtin.dump;
# 3. configures tests/consumer, a project of its own, with find_package(effectpolicy) against
#    build/stage, builds it in build/consumer and runs it from there, then installs it into
#    build/stage through its install target and runs it again: both times its dump must be
#    tests/testdata/builtin.dump;
# 4. compiles tests/consumer/main.cpp with the flags of `pkg-config --cflags --libs effectpolicy`
#    alone, with nothing in the environment but PKG_CONFIG_PATH=build/stage/lib/pkgconfig, and
#    runs it: again the built-in dump.
# The installed files find libeffectpolicy.so and the platform libraries by their run paths; the
# installed consumer finds the platform libraries only by the run path that the package gives, the
# pkg-config consumer both by the run paths of the .pc file's Libs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stage=$root/build/stage
want=$root/tests/testdata/builtin.dump

failed=0
# Runs a program with an empty environment, its stdout to compare with the built-in dump.
expect_builtin_dump() {
    local what=$1
    shift
    local out=$root/build/install-check/$what.out
    if env -i PATH=/usr/bin:/bin "$@" >"$out" 2>"${out%.out}.log" && cmp -s "$out" "$want"; then
        echo "ok: $what prints the built-in policy"
    else
        echo "FAILED: $what: $*; stdout in $out, stderr in ${out%.out}.log" >&2
        cat "${out%.out}.log" >&2
        failed=1
    fi
}

rm -rf "$stage" build/consumer build/install-check
mkdir -p build/install-check
cmake --install build/default --prefix "$stage"

expect_builtin_dump installed-effectpolicy "$stage/bin/effectpolicy" dump

cmake -S tests/consumer -B build/consumer -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_INSTALL_PREFIX="$stage"
cmake --build build/consumer
expect_builtin_dump consumer-build-tree build/consumer/effectpolicy_consumer
cmake --build build/consumer --target install
expect_builtin_dump consumer-installed "$stage/bin/effectpolicy_consumer"

# The compiler of the machine (c++), with the project's warnings: the header and the flags that the
# package gives must compile cleanly.
pc_consumer=$root/build/install-check/effectpolicy_pkgconfig_consumer
if env -i PATH=/usr/bin:/bin PKG_CONFIG_PATH="$stage/lib/pkgconfig" sh -c \
        'c++ -std=c++17 -Wall -Wextra -Werror -o "$1" "$2" $(pkg-config --cflags --libs effectpolicy)' \
        sh "$pc_consumer" "$root/tests/consumer/main.cpp"; then
    expect_builtin_dump consumer-pkg-config "$pc_consumer"
else
    echo "FAILED: compiling tests/consumer/main.cpp with pkg-config --cflags --libs effectpolicy" >&2
    failed=1
fi

[ "$failed" -eq 0 ] && echo "install-check: passed"
exit "$failed"
