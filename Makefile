# Entry points for people and CI. Each target does its own set-up on a fresh Debian 12 machine:
# it installs the Debian packages it needs (as root, or through sudo), then configures and builds
# with the CMake presets. clang builds them all but `make gcc`.
#
#   make dump    build, then print the policy the library loads on this machine
#   make check   build and run every test through ctest
#   make gcc     build with GCC and run every test (no ABI check: the baselines are clang's)
#   make asan    the tests again under AddressSanitizer, UBSan and LeakSanitizer
#   make install-check  install into build/stage; run the installed command and a find_package
#                consumer (tests/consumer) with nothing set in the environment
#   make soong   build Android.bp with mini-soong and check what it makes
#   make armhf   cross-build for 32-bit ARM and run every test under qemu-arm
#   make abi-update  rewrite the ABI baselines in abi/ (x86_64, armhf) after an intended change
#   make fuzz    replay the saved fuzz inputs, then fuzz for FUZZ_SECONDS (clang, ASan, UBSan):
#                the loader, and the parser against the platform's, side by side (FUZZ_TARGETS)
#   make valgrind  the unit tests and the fuzz replay under valgrind memcheck
#   make bench   the benchmarks (docs/benchmarks.md): BENCH_ARGS for Google Benchmark's flags,
#                BENCH_CPU=N to pin the run to one CPU with taskset

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 120
FUZZ_TARGETS ?= policy parser_diff
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
BENCH_CPU ?=

.PHONY: all deps build dump check install-check gcc asan soong armhf armhf-build abi-update fuzz valgrind bench clean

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

bench:
	./scripts/install-deps.sh host libbenchmark-dev libtinyxml2-dev libsimdjson-dev
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	$(if $(BENCH_CPU),taskset -c $(BENCH_CPU)) ./build/bench/bench/effectpolicy_bench $(BENCH_ARGS)

clean:
	rm -rf build
