# Thin wrapper over CMake. `make run` and `make test` work on a fresh clone.
MAKEFLAGS += --no-print-directory
BUILD    ?= build
JOBS     ?= $(shell n=$$(nproc); [ $$n -gt 4 ] && n=4; echo $$n)
SAMPLE   ?= examples/sample.bas
CMAKE_FLAGS ?=

.PHONY: all build run test bench fuzz test-sanitize clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/cutcomments $(SAMPLE)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

bench:
	$(MAKE) build BUILD=build-bench CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release -DPLUGCC_BENCH=ON -DPLUGCC_TESTS=OFF"
	./build-bench/bench/engine_bench

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DPLUGCC_SANITIZE=ON"

fuzz:
	@echo "no fuzz targets yet"

clean:
	rm -rf build build-bench build-sanitize build-fuzz
