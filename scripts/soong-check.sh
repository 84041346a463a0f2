#!/usr/bin/env bash
# Checks Android.bp: its formatting, that it names every C++ source in the tree, and that Debian's
# mini-soong builds libeffectpolicy.so and effectpolicy from it against Debian's platform
# libraries, with the exported symbols of the ABI baseline and the built-in policy in the dump.
#
#   scripts/soong-check.sh        (or: make soong)
#
# Works in build/soong, which holds a symlink to the source tree: mini-soong writes its outputs
# where it runs and finds no module through a path that starts with "..".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/install-deps.sh host mini-soong blueprint-tools clang dpkg-dev libjsoncpp-dev

passed=0
failed=0
pass() {
    echo "ok: $1"
    passed=$((passed + 1))
}
fail() {
    echo "FAILED: $1" >&2
    failed=$((failed + 1))
}
finish() {
    echo "soong-check: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# bpfmt exits 0 whether or not the file needs formatting; -l names it when it does.
unformatted=$(bpfmt -l Android.bp)
if [ -z "$unformatted" ]; then
    pass "Android.bp is formatted as bpfmt does"
else
    fail "Android.bp is not formatted as bpfmt does; see: bpfmt -d Android.bp"
fi

# Built by CMake alone: on a device, libFuzzer's own main replays a corpus; the generated-files
# check is a host test of the fuzz job and of ctest; the consumer is a project of its own that
# checks the installed CMake package.
host_only=(fuzz/ReplayMain.cpp fuzz/GeneratedFilesCheck.cpp tests/consumer/main.cpp)
unnamed=()
while IFS= read -r src; do
    [[ " ${host_only[*]} " == *" $src "* ]] && continue
    grep -qF "\"$src\"" Android.bp || unnamed+=("$src")
done < <(find src tools tests fuzz bench -name '*.cpp' 2>/dev/null | sort)
if [ ${#unnamed[@]} -eq 0 ]; then
    pass "every C++ source for a device is named in Android.bp"
else
    fail "not named in Android.bp: ${unnamed[*]}"
fi

out=build/soong
mkdir -p "$out"
ln -sfn ../.. "$out/src_root"
cd "$out"
rm -f soong.mk libeffectpolicy.so* effectpolicy

if ! "$root/scripts/mini-soong" src_root/Android.bp -o soong.mk; then
    fail "mini-soong turns Android.bp into a Makefile"
    finish
fi
build_line=$(grep '^build:' soong.mk || true)
if [[ " $build_line " == *" libeffectpolicy.so."* && " $build_line " == *" effectpolicy "* ]]; then
    pass "the Makefile builds libeffectpolicy.so and effectpolicy"
else
    fail "the Makefile's build target lacks a module: '$build_line'"
    finish
fi

# mini-soong ignores cpp_std (adding -std=c++11) and drops -Werror from cflags, so both come in
# through CXXFLAGS; CFLAGS stays mini-soong's own (it carries -fPIC). Clang, because GCC warns
# about an attribute in the platform's Vector.h.
# mini-soong ignores version_script too: a makefile of its own adds the library's to its link.
# Neither the library nor the command (built from the library's sources) needs more run path
# than the platform libraries' folder.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
platform_libdir=/usr/lib/$multiarch/android
version_script=$(sed -n 's/^    version_script: "\(.*\)",$/\1/p' "$root/Android.bp")
if [ -z "$version_script" ] || [ ! -f "$root/$version_script" ]; then
    fail "libeffectpolicy has a version_script in Android.bp that names a file: '$version_script'"
    finish
fi
echo "libeffectpolicy_LDFLAGS += -Wl,--version-script=src_root/$version_script" >version-script.mk
if ! make -f soong.mk -f version-script.mk -j "$(nproc)" build CC=clang \
        'CXXFLAGS=-std=c++17 -Werror' \
        'CPPFLAGS=-I/usr/include/android -I/usr/include/jsoncpp' \
        "LDFLAGS=-L$platform_libdir -Wl,-rpath,$platform_libdir"; then
    fail "make -f soong.mk build"
    finish
fi
pass "make -f soong.mk build"

# The interface that hosts link against, by mangled name and nm's kind, against the ABI
# baseline of this architecture (abi/<arch>/libeffectpolicy.symbols, which clang's CMake build
# writes): the class, and the Vector<String8*> table and element operations that the library
# defines as weak symbols. Mangled, because a demangled name is the same for the complete-object
# and the base-object destructor, and for a size_t parameter of another width.
baseline=$root/abi/$(uname -m)/libeffectpolicy.symbols
if [ -f "$baseline" ]; then
    want=$(grep -v '^#' "$baseline" | cut -d' ' -f1,2 | LC_ALL=C sort)
    have=$(nm -D --defined-only libeffectpolicy.so | awk '{ print $2, $3 }' | LC_ALL=C sort)
    if [ "$want" = "$have" ]; then
        pass "libeffectpolicy.so exports the symbols of ${baseline#"$root"/}"
    else
        fail "libeffectpolicy.so exports other symbols than ${baseline#"$root"/} (- only in the baseline, + only in the library):
$(diff <(echo "$want") <(echo "$have") | sed -n 's/^</  -/p; s/^>/  +/p')"
    fi
else
    fail "no ABI baseline for $(uname -m): $baseline"
fi

# With no /data/snd/effect_policy.conf on this machine, the dump is the built-in policy.
if ./effectpolicy dump >dump.out 2>dump.log && cmp dump.out "$root/tests/testdata/builtin.dump"; then
    pass "effectpolicy dump prints the built-in policy"
else
    fail "effectpolicy dump differs from tests/testdata/builtin.dump (stdout: $out/dump.out, log: $out/dump.log)"
fi

cmake_version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' "$root/CMakeLists.txt" | head -n 1)
tool_version=$(./effectpolicy --version)
if [ -n "$cmake_version" ] && [ "$tool_version" = "effectpolicy $cmake_version" ]; then
    pass "effectpolicy --version matches the version in CMakeLists.txt"
else
    fail "effectpolicy --version says '$tool_version'; CMakeLists.txt has '$cmake_version'"
fi

finish
