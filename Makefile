# Front door of the build: `make test`, `make example` and `make bench` set up what is missing,
# configure, build, and then test or run. The build itself is CMake's.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The benchmark's own Release build.
BENCH_DIR ?= build-bench

.PHONY: all setup configure build test example bench clean

all: build

setup:
	@tools/setup-deps.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The example needs the engine alone: the tests and benchmarks are not built for it.
example: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kavro-engine
	@tools/run-example.sh $(BUILD_DIR)

bench:
	@tools/setup-deps.sh time
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target kavro-engine generate_case bench_stages
	@tools/bench.sh $(BENCH_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
