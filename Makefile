# The commands of the README. Both do all set-up on a fresh Debian 12 machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run programs test build deps configure package clean windows test-windows

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The window and the codec only, without the test programs.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target Tembrel codec

run: programs
	$(BUILD)/bin/Tembrel

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package, build/tembrel_<version>_<arch>.deb.
package: build
	scripts/install-deps --package
	cmake --build $(BUILD) --target package

# Windows x64, cross-built here and tested under Wine. The dependencies are built once per
# machine, outside the clone (scripts/build-windows-deps).
WINDOWS_BUILD ?= build-windows

windows:
	prefix=$$(scripts/build-windows-deps) && \
	  cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DTEMBREL_WINDOWS_DEPS="$$prefix" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
	    $(CMAKE_FLAGS) && \
	  cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# A test build is not handed on: a source package that the Debian archive lacks leaves its
# source archive incomplete (and so named) instead of failing it.
test-windows: deps
	TEMBREL_WINDOWS_INCOMPLETE_SOURCE=1 $(MAKE) windows
	scripts/test-windows $(WINDOWS_BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
