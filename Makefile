# Thin wrapper over CMake. `make run` and `make test` work on a fresh clone.
MAKEFLAGS += --no-print-directory
BUILD    ?= build
JOBS     ?= $(shell n=$$(nproc); [ $$n -gt 4 ] && n=4; echo $$n)
SAMPLE   ?= examples/sample.bas
CMAKE_FLAGS ?=
PREFIX   ?= /usr/local

.PHONY: all build run test bench bench-toolkit bench-cli fuzz fuzz-build fuzz-long test-sanitize clean install uninstall package

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The real plug-in, loaded into the headless host, strips the sample as its menu item does.
run: build
	./$(BUILD)/plugin-host $(SAMPLE)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --timeout 900 --output-on-failure

# The filter, its manual page and completion, the plug-in and the documents under PREFIX
# (DESTDIR is honoured); uninstall takes out what the last install wrote.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	cmake --build $(BUILD) --target uninstall

# A Debian package of what install lays out, under /usr, in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

# Builds only the benchmark and what it runs (the engine, the plug-in, plugin-host).
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUGCC_BENCH=ON -DPLUGCC_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS) --target engine_bench
	./build-bench/bench/engine_bench
	$(MAKE) bench-cli

# cutcomments against cat on one big program, files per second against jobs on a tree, and
# the verifier's lexer against memcpy.
bench-cli:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUGCC_BENCH=ON -DPLUGCC_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS) --target cli_bench lexer_bench
	./build-bench/bench/cli_bench
	./build-bench/bench/lexer_bench

# The command against the editor replacing the whole text by itself, in the real toolkit.
bench-toolkit: build
	PLUGCC_LIBRARY=$(CURDIR)/$(BUILD)/libplug_cut_comments.so \
	  xvfb-run -a ./$(BUILD)/tests/real_toolkit/real_toolkit_test --measure

# Any sanitizer report fails the test that raised it; leaks are checked at every exit.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

test-sanitize:
	$(SANITIZE_ENV) $(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DPLUGCC_SANITIZE=ON"

# Each libFuzzer target for FUZZ_SECONDS on a working copy of its seed corpus (needs clang).
fuzz-build:
	$(MAKE) build BUILD=build-fuzz CMAKE_FLAGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPLUGCC_FUZZ=ON -DPLUGCC_TESTS=OFF"

fuzz: fuzz-build
	$(SANITIZE_ENV) fuzz/run_fuzzers.sh build-fuzz $(or $(FUZZ_SECONDS),60)

# Every target (or those FUZZ_TARGETS names) for FUZZ_SECONDS (default 1800) on FUZZ_JOBS
# processes (libFuzzer's fork mode), going on past findings; prints executions and findings
# per target.
FUZZ_JOBS ?= $(JOBS)
fuzz-long: fuzz-build
	$(SANITIZE_ENV) FUZZ_TARGETS="$(FUZZ_TARGETS)" fuzz/run_fuzzers.sh build-fuzz $(or $(FUZZ_SECONDS),1800) $(FUZZ_JOBS)

clean:
	rm -rf build build-bench build-sanitize build-fuzz
