# Entry points for people and CI. Each target does its own set-up on a fresh Debian 12 machine:
# it installs the Debian packages it needs (as root, or through sudo), then configures and builds
# with the CMake presets.
#
#   make dump    build, then print the policy the library loads on this machine
#   make check   build and run every test through ctest
#   make asan    the tests again under AddressSanitizer, UBSan and LeakSanitizer

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build dump check asan clean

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

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

clean:
	rm -rf build
