# Front door of the build: `make test` and `make example` set up what is missing, configure,
# build, and then test or run. The build itself is CMake's.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all setup configure build test example clean

all: build

setup:
	@tools/setup-deps.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

example: build
	@tools/run-example.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
