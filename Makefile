# The two commands a newcomer needs: `make demo` and `make test`.
# Everything else is a step of those two, or a tool for developers.

BUILD         ?= build
ASAN_BUILD    ?= build-asan
FUZZ_BUILD    ?= build-fuzz
RELEASE_BUILD ?= build-release
JOBS          ?= $(shell nproc)
PREFIX        ?= /usr/local
CMAKE_GEN     := -G Ninja

# Debian packages, in two sets (the README says what each is for). Add a package to the set
# that needs it, on a line of its own.
# What building and running the programs needs: make build, make demo, make install.
PROGRAM_PACKAGES := cmake ninja-build g++ pkg-config
PROGRAM_PACKAGES += libncurses-dev
PROGRAM_PACKAGES += libinih-dev
PROGRAM_PACKAGES += libarchive-dev
PROGRAM_PACKAGES += libwebsockets-dev
PROGRAM_PACKAGES += lrzsz
# What the tests, sanitizers, fuzzers, benchmarks and the package's check need on top:
# make test, make bench, make fuzz, make reliability, make package.
TEST_PACKAGES := libgtest-dev libvterm-dev
TEST_PACKAGES += faketime socat telnet tmux
TEST_PACKAGES += chromium
TEST_PACKAGES += procps
TEST_PACKAGES += hyperfine valgrind strace time
TEST_PACKAGES += jlha-utils
TEST_PACKAGES += clang libclang-rt-14-dev
TEST_PACKAGES += clang-format-14 clang-tidy-14
TEST_PACKAGES += groff-base
TEST_PACKAGES += dpkg-dev file lintian

# The project's own builds (tests, CI) treat warnings as errors; a sysop's build does not.
DEV_FLAGS := -DVORLIX_TESTS=ON -DVORLIX_WERROR=ON

.PHONY: all deps deps-test build build-tests asan check test test-unit test-asan test-fuzz identity demo demo-web fuzz bench \
        reliability release install uninstall package clean

all: build

# Installs the Debian packages of a set; as root with apt-get (waiting for another apt's lock
# rather than failing), otherwise it prints the exact command to run and stops.
APT := DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600
define install_packages
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" = 0 ]; then \
	  echo "Installing:" $$missing; \
	  $(APT) install -y $$missing >/dev/null || \
	  { $(APT) update >/dev/null && $(APT) install -y $$missing >/dev/null; }; \
	else \
	  echo "Missing packages. Run:"; echo "  sudo apt-get install -y" $$missing; exit 1; \
	fi
endef

# npm brings the web page's xterm.js into the build (and the browser tests' callers): Debian's
# npm, unless an npm is on PATH already (a Node.js installed otherwise brings its own).
deps:
	$(call install_packages,$(PROGRAM_PACKAGES))
	$(if $(shell command -v npm),,$(call install_packages,npm))

deps-test: deps
	$(call install_packages,$(TEST_PACKAGES))

# The programs only; a tree configured by make test before builds its tests too.
build: deps
	@test -f $(BUILD)/build.ninja || \
	  cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-tests: deps-test
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(DEV_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

asan: deps-test
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON $(DEV_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-unit: build-tests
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

# The tree's format (a dry run) and a small clang-tidy set (.clang-format, .clang-tidy), over
# the build's compile_commands.json.
check: build-tests
	.ci/check $(BUILD) $(JOBS)

# The tree's format and lint checks, the whole suite, then the same suite under the sanitizers,
# then the fuzz targets briefly.
test: check test-unit test-asan test-fuzz

# The caller's bytes and the local screen of a 20 MB nonstop scan against a known-good build's.
identity: build-tests
	$(BUILD)/tests/integration_tests --gtest_also_run_disabled_tests --gtest_filter='OutputIdentity.*'

# Writes the demo BBS into $(BUILD)/demo (kept between runs) and runs the door on it here.
demo: build
	@$(BUILD)/vorlix-host demo --dir $(BUILD)/demo

# Writes the demo BBS into $(BUILD)/demo and serves it to callers in a browser at the address
# it prints (and by telnet on 2323); Ctrl-C ends it.
WEB_PORT ?= 8023
demo-web: build
	@$(BUILD)/vorlix-host demo --dir $(BUILD)/demo --no-run
	@echo "Open http://127.0.0.1:$(WEB_PORT)/ in a browser to call the demo BBS; Ctrl-C here ends it."
	@$(BUILD)/vorlix-host serve --bbs $(BUILD)/demo --web $(WEB_PORT)

fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVORLIX_FUZZ=ON -DVORLIX_SANITIZE=ON -DVORLIX_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

bench: build-tests
	bench/run-all.sh $(BUILD)

reliability: build-tests
	tests/reliability/run.sh $(BUILD)

# What a sysop installs: the programs built for release.
release: deps
	cmake -S . -B $(RELEASE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# Honours PREFIX and DESTDIR; $(RELEASE_BUILD)/installed.txt records what was written.
install: release
	DESTDIR="$(DESTDIR)" packaging/install-tree.sh install $(RELEASE_BUILD) "$(PREFIX)" $(RELEASE_BUILD)/installed.txt

# Removes exactly what make install wrote: its files, and the directories it made.
uninstall:
	packaging/install-tree.sh uninstall $(RELEASE_BUILD)/installed.txt

# The Debian package $(RELEASE_BUILD)/vorlix_<version>_<arch>.deb, checked by lintian.
package: release deps-test
	cd $(RELEASE_BUILD) && cpack
	lintian --fail-on error $(RELEASE_BUILD)/vorlix_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD)
