# Entry points for people and CI. Each target does its own set-up on a fresh Debian 12 machine:
# it installs the Debian packages it needs (as root, or through sudo), then configures and builds
# with the CMake presets. clang builds them all but `make gcc`.
#
#   make dump    build, then print the policy the library loads on this machine
#   make check   build and run every test through ctest
#   make gcc     build with GCC and run every test (the exports checked; no abidiff: the
#                baseline's types are clang's)
#   make plain   configure as a new user would, `cmake -S . -B build/plain` and nothing else (GCC,
#                no build type), build, run every test: the exports equal the baseline there too
#   make notools  the library and its tests alone (EFFECTPOLICY_BUILD_TOOLS=OFF): configures
#                without looking for jsoncpp, builds, runs every test, none of the command's
#   make tidy    clang-tidy (.clang-tidy) over src/ and tools/ in the default preset's
#                compile_commands.json; any finding fails
#   make sarif   validate the SARIF of `effectpolicy check` with the SARIF Multitool (npm)
#   make runpaths  no built ELF file under build/ has an empty or relative run path entry
#   make asan    the tests again under AddressSanitizer, UBSan and LeakSanitizer
#   make install-check  install into build/stage; run the installed command, a find_package
#                consumer (tests/consumer) and one compiled with pkg-config's flags alone, with
#                nothing set in the environment (the last with PKG_CONFIG_PATH only)
#   make soong   build Android.bp with mini-soong and check what it makes
#   make armhf   cross-build for 32-bit ARM and run every test under qemu-arm
#   make abi-update  rewrite the ABI baselines in abi/ (x86_64, armhf) after an intended change
#   make fuzz    replay the saved fuzz inputs, then fuzz for FUZZ_SECONDS (clang, ASan, UBSan):
#                the loader, and the parser against the platform's, side by side (FUZZ_TARGETS)
#   make valgrind  the unit tests and the fuzz replay under valgrind memcheck
#   make bench   the benchmarks (docs/benchmarks.md): BENCH_ARGS for Google Benchmark's flags,
#                BENCH_CPU=N to pin the run to one CPU with taskset, BENCH_ALLOCATOR=jemalloc to
#                run it under jemalloc (LD_PRELOAD)
#   make bench-jemalloc  the same as make bench BENCH_ALLOCATOR=jemalloc

# The build's and ctest's job count: CMAKE_BUILD_PARALLEL_LEVEL when the environment sets it, else
# one per processor.
JOBS ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),$(shell nproc 2>/dev/null || echo 2))
FUZZ_SECONDS ?= 120
FUZZ_TARGETS ?= policy parser_diff
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
BENCH_CPU ?=
BENCH_ALLOCATOR ?=

# What the plain build must not inherit from the caller's environment.
PLAIN_UNSET = CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE CMAKE_GENERATOR \
	CMAKE_TOOLCHAIN_FILE CMAKE_EXPORT_COMPILE_COMMANDS CMAKE_PREFIX_PATH
TIDY_DIRS ?= src tools
RUNPATH_DIRS ?= $(wildcard build/*/)

.PHONY: all deps build dump check install-check gcc plain notools tidy sarif runpaths asan soong armhf armhf-build abi-update fuzz valgrind bench bench-jemalloc clean

all: build

deps:
	@./scripts/install-deps.sh host

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

dump: build
	./build/default/tools/effectpolicy dump

check: build
	ctest --preset default -j $(JOBS)

install-check: build
	./scripts/install-check.sh

gcc: deps
	cmake --preset gcc
	cmake --build --preset gcc -j $(JOBS)
	ctest --preset gcc -j $(JOBS)

plain: deps
	env $(addprefix -u ,$(PLAIN_UNSET)) cmake -S . -B build/plain
	@grep -q 'CMAKE_CXX_COMPILER_ID "GNU"' build/plain/CMakeFiles/*/CMakeCXXCompiler.cmake || \
		{ echo "build/plain: the machine's c++ is not GCC" >&2; exit 1; }
	cmake --build build/plain -j $(JOBS)
	ctest --test-dir build/plain -j $(JOBS) --output-on-failure --no-tests=error

notools: deps
	cmake -S . -B build/notools -DCMAKE_CXX_COMPILER=clang++ -DEFFECTPOLICY_BUILD_TOOLS=OFF
	@! grep -q '^EFFECTPOLICY_JSONCPP' build/notools/CMakeCache.txt || \
		{ echo "build/notools: jsoncpp was looked for" >&2; exit 1; }
	cmake --build build/notools -j $(JOBS)
	ctest --test-dir build/notools -j $(JOBS) --output-on-failure --no-tests=error
	@! ctest --test-dir build/notools -N | grep -q effectpolicy_tool || \
		{ echo "build/notools: tests of the command are listed" >&2; exit 1; }

tidy: deps
	./scripts/install-deps.sh host clang-tidy
	cmake --preset default
	run-clang-tidy -quiet -j $(JOBS) -p build/default '$(CURDIR)/($(subst $() ,|,$(TIDY_DIRS)))/'

# The SARIF Multitool comes from the npm registry; Node.js and npm from Debian when missing.
sarif: build
	command -v npm >/dev/null || ./scripts/install-deps.sh host nodejs npm
	./scripts/validate-sarif.sh

runpaths:
	./scripts/check-runpaths.sh $(or $(RUNPATH_DIRS),$(error no build tree under build/))

asan: deps
	./scripts/install-deps.sh host libclang-rt-14-dev
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

soong:
	./scripts/soong-check.sh

armhf-build:
	./scripts/setup-armhf.sh build/armhf/armhf-extra
	cmake --preset armhf
	cmake --build --preset armhf -j $(JOBS)

armhf: armhf-build
	ctest --preset armhf -j $(JOBS)

abi-update: build armhf-build
	./scripts/install-deps.sh host abigail-tools
	cmake --build --preset default --target abi-update
	cmake --build --preset armhf --target abi-update

fuzz:
	JOBS=$(JOBS) FUZZ_TARGETS="$(FUZZ_TARGETS)" ./scripts/run-fuzz.sh $(FUZZ_SECONDS)

valgrind:
	JOBS=$(JOBS) ./scripts/run-valgrind.sh

# BENCH_ALLOCATOR=jemalloc runs the timed program with Debian's jemalloc preloaded, the allocator
# of the target's platform; make bench-jemalloc is the same. The heap program counts the heap
# through its own malloc seams over the C library's, so it runs as it is.
JEMALLOC = /usr/lib/$(shell $(CC) -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/libjemalloc.so.2
BENCH_PRELOAD = $(if $(filter jemalloc,$(BENCH_ALLOCATOR)),LD_PRELOAD=$(JEMALLOC))
bench:
	./scripts/install-deps.sh host libbenchmark-dev libtinyxml2-dev libsimdjson-dev libjemalloc2
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	$(BENCH_PRELOAD) $(if $(BENCH_CPU),taskset -c $(BENCH_CPU)) ./build/bench/bench/effectpolicy_bench $(BENCH_ARGS)
	$(if $(BENCH_CPU),taskset -c $(BENCH_CPU)) ./build/bench/bench/effectpolicy_heap_bench $(BENCH_ARGS)

bench-jemalloc:
	$(MAKE) bench BENCH_ALLOCATOR=jemalloc

clean:
	rm -rf build
