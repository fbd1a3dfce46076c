# Front door of the build: `make test`, `make example` and `make bench` set up what is missing,
# configure, build, and then test or run. The build itself is CMake's.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The benchmark's own Release build.
BENCH_DIR ?= build-bench
# The Windows build, cross-compiled with MinGW-w64; its tests run under Wine.
WINDOWS_DIR ?= build-windows
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix wine wine64 googletest

.PHONY: all setup configure build test example cohort-demo bench validate windows test-windows compare-windows clean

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

# The demo cohort of 20 synthetic maps through the Snakemake workflow of workflows/cohort.
DEMO_CORES ?= 2
DEMO_THREADS ?= 1
cohort-demo: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kavro-engine kavro-import kavro-export generate_case
	@workflows/cohort/run-demo.sh $(BUILD_DIR) $(DEMO_CORES) $(DEMO_THREADS)

bench:
	@tools/setup-deps.sh time
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target kavro-engine generate_case bench_stages
	@tools/bench.sh $(BENCH_DIR)

# The accuracy table of the fields stage on synthetic maps with known truth (README, "Fields").
validate: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target validate_fields
	$(BUILD_DIR)/validate_fields --cases 10 --seed 2

# The Windows bundle: the programs, cross-built, and kavro-<version>-windows-x86_64.zip.
windows:
	@tools/setup-deps.sh $(WINDOWS_PACKAGES)
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)
	cd $(WINDOWS_DIR) && cpack -G ZIP

# Under Wine on a loaded machine a test program now and then never exits: it prints its result
# (passed) and then sits at no CPU time (seen in 3 of 296 tests of one run, different tests each
# run, in programs that use OpenMP threads; not seen in the engine's own runs). Such a test is
# stopped after 3 minutes (the slowest test takes under a minute there) and run again, up to
# four times in all; ctest's output shows every timeout.
test-windows: windows
	ctest --test-dir $(WINDOWS_DIR) --output-on-failure -j $(JOBS) --timeout 180 \
		--repeat after-timeout:4

# The bundled examples with the Linux and the Windows engine, compared byte for byte.
compare-windows: build windows
	tools/compare-windows.sh $(BUILD_DIR) $(WINDOWS_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(WINDOWS_DIR)
