# Thin wrapper over CMake. `make run` and `make test` work on a fresh clone: each first finds
# (or, as root with apt, installs) what it needs with tools/install-deps.sh.
MAKEFLAGS += --no-print-directory
BUILD    ?= build
RELEASE  ?= build-release
JOBS     ?= $(shell n=$$(nproc); [ $$n -gt 4 ] && n=4; echo $$n)
SAMPLE   ?= examples/sample.bas
CMAKE_FLAGS ?=
PREFIX   ?= /usr/local

# Our own builds make every warning an error; CMAKE_FLAGS comes last and may say otherwise.
# CMake's own lines are shown: the real-toolkit test says there why it would be skipped.
configure = cmake -S . -B $(1) -DPLUGCC_WERROR=ON $(2) $(CMAKE_FLAGS)

.PHONY: all build configure run test bench bench-toolkit bench-cli fuzz fuzz-build fuzz-long \
	test-sanitize test-thread clean install uninstall package release

all: build

configure:
	tools/install-deps.sh $(or $(DEPS),run)
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The real plug-in, loaded into the headless host, strips the sample as its menu item does;
# only those two are built.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target plug_cut_comments plugin-host
	./$(BUILD)/plugin-host $(SAMPLE)

test:
	$(MAKE) build DEPS=test
	ctest --test-dir $(BUILD) -j $(JOBS) --timeout 900 --output-on-failure

# What is installed and packaged comes from a Release build without the tests, stripped.
release:
	tools/install-deps.sh $(or $(DEPS),build)
	$(call configure,$(RELEASE),-DCMAKE_BUILD_TYPE=Release -DPLUGCC_TESTS=OFF)
	cmake --build $(RELEASE) -j $(JOBS)

# The filter, its manual page and completion, the plug-in and the documents under PREFIX
# (DESTDIR is honoured); uninstall takes out what the last install wrote, and the folders it
# made once they are empty.
install: release
	cmake --install $(RELEASE) --prefix $(PREFIX) --strip

uninstall:
	cmake --build $(RELEASE) --target uninstall

# A Debian package of what install lays out, under /usr, in $(RELEASE)/.
package:
	$(MAKE) release DEPS=package
	cd $(RELEASE) && cpack -G DEB

# Builds only the benchmarks and what they run (the engine, the plug-in, plugin-host); the
# walk per kernel runs on one core.
bench:
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DPLUGCC_BENCH=ON -DPLUGCC_TESTS=OFF)
	cmake --build build-bench -j $(JOBS) --target engine_bench kernel_bench
	./build-bench/bench/engine_bench
	taskset -c 0 ./build-bench/bench/kernel_bench
	$(MAKE) bench-cli
	$(MAKE) bench-host

# plugin-host on 1, 8 and 64 MiB each way against the engine and reading the file, and the
# stand-in editor's deletions at doubling sizes.
bench-host:
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DPLUGCC_BENCH=ON -DPLUGCC_TESTS=OFF)
	cmake --build build-bench -j $(JOBS) --target host_bench
	./build-bench/bench/host_bench

# cutcomments against cat on one big program, files per second against jobs on a tree, and
# the verifier's lexer against memcpy.
bench-cli:
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DPLUGCC_BENCH=ON -DPLUGCC_TESTS=OFF)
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

# Every test under ThreadSanitizer (the real toolkit's is skipped: GTK is not instrumented);
# a race fails the test that ran into it.
test-thread:
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(MAKE) test BUILD=build-tsan CMAKE_FLAGS="-DPLUGCC_TSAN=ON"

# Each libFuzzer target for FUZZ_SECONDS on a working copy of its seed corpus (needs clang).
fuzz-build:
	$(MAKE) build BUILD=build-fuzz CMAKE_FLAGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPLUGCC_FUZZ=ON -DPLUGCC_TESTS=OFF"

fuzz: fuzz-build
	$(SANITIZE_ENV) fuzz/run_fuzzers.sh build-fuzz $(or $(FUZZ_SECONDS),60)

# Every target (or those FUZZ_TARGETS names) for FUZZ_SECONDS (default 1800) on FUZZ_JOBS
# processes side by side, going on past findings; prints executions and findings per target.
FUZZ_JOBS ?= $(JOBS)
fuzz-long: fuzz-build
	$(SANITIZE_ENV) FUZZ_TARGETS="$(FUZZ_TARGETS)" fuzz/run_fuzzers.sh build-fuzz $(or $(FUZZ_SECONDS),1800) $(FUZZ_JOBS)

clean:
	rm -rf build build-release build-bench build-sanitize build-tsan build-fuzz
