# The two commands a newcomer needs: `make demo` and `make test`.
# Everything else is a step of those two, or a tool for developers.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
PACKAGES   := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
              libncurses-dev libinih-dev libvterm-dev hyperfine valgrind faketime socat telnet tmux clang libclang-rt-14-dev

.PHONY: all deps build asan test test-unit test-asan test-fuzz identity demo fuzz bench reliability install package clean

all: build

# Installs the Debian packages the build and the tests need; as root with apt-get, otherwise
# it prints the exact command to run and stops.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" = 0 ]; then \
	  echo "Installing: $$missing"; \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing >/dev/null || \
	  { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing >/dev/null; }; \
	else \
	  echo "Missing packages. Run:"; echo "  sudo apt-get install -y $$missing"; exit 1; \
	fi

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON

asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Each fuzz target for a fixed number of runs from a fixed seed: a short pass of the same
# length every time; a crash or a sanitizer report fails it (the log is shown). Without address
# randomisation (where the machine allows it) the inputs tried are the same on every run too.
FUZZ_RUNS ?= 20000
test-fuzz: fuzz
	@fixed=$$(setarch -R true 2>/dev/null && echo "setarch -R"); \
	for target in $(FUZZ_BUILD)/tests/fuzz/*_fuzz; do \
	  log=$$target.log; \
	  $$fixed $$target -runs=$(FUZZ_RUNS) -seed=1 -artifact_prefix=$$target- >$$log 2>&1 || \
	    { tail -n 40 $$log; echo "FAILED: $$target"; exit 1; }; \
	  echo "$$(basename $$target): $(FUZZ_RUNS) runs, no crash"; \
	done

# The whole suite, then the same suite under the sanitizers, then the fuzz targets briefly.
test: test-unit test-asan test-fuzz

# The caller's bytes and the local screen of a 20 MB nonstop scan against a known-good build's.
identity: build
	$(BUILD)/tests/integration_tests --gtest_also_run_disabled_tests --gtest_filter='OutputIdentity.*'

# Writes the demo BBS into $(BUILD)/demo (kept between runs) and runs the door on it here.
demo: build
	@$(BUILD)/vorlix-host demo --dir $(BUILD)/demo

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVORLIX_FUZZ=ON -DVORLIX_SANITIZE=ON -DVORLIX_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

bench: build
	bench/run-all.sh $(BUILD)

reliability: build
	tests/reliability/run.sh $(BUILD)

install: build
	cmake --install $(BUILD)

package: build
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
