# Thin front end to CMake. `make run` and `make test` do all set-up on Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

PREFIX ?= /usr/local

.PHONY: all deps configure build run test check test-asan fuzz bench install uninstall package dist screenshot clean

all: build

# What each goal needs installed; the prerequisites (configure, build) see the same list.
DEPS ?= build
run install: DEPS = build run
test check test-asan bench screenshot: DEPS = build run test
fuzz: DEPS = build test

deps:
	@bash scripts/install-deps.sh $(DEPS)

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	@bash scripts/test.sh $(BUILD)

# The tests a build machine runs (no display, no network, no root): ctest -L unit.
check: build
	@bash scripts/check.sh $(BUILD)

# The same suites built and run under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_FLAGS="-DNUBRAK_SANITIZE=ON"

fuzz: deps
	@bash scripts/fuzz.sh build-fuzz

# Conversion (floor, Python peer, Nubrak headless and on Xvfb), memory, system calls, deep
# trees, start and open requests, side by side in one run; a few minutes.
# The build's progress goes to standard error: `make bench > report.md` keeps the report alone.
# BEFORE=FOLDER runs another build's program beside this one's (the build before a change).
bench:
	@$(MAKE) --no-print-directory build >&2
	@bash bench/run.sh $(BUILD) $(BEFORE)

# Installs into PREFIX (default /usr/local), or below DESTDIR for a package, refreshing
# the prefix's MIME, desktop and icon caches unless DESTDIR is set.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last `make install` put in place (its manifest in the build folder).
uninstall:
	@DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# A Debian package: $(BUILD)/nubrak_VERSION_ARCH.deb.
package: build
	@cd $(BUILD) && cpack -G DEB

# The source release: $(BUILD)/nubrak-VERSION.tar.xz of what git tracks at the last commit,
# once NEWS and the resources agree on VERSION. Needs only git, xz and cmake.
dist:
	@mkdir -p $(BUILD)
	@cmake -DSOURCE="$(CURDIR)" -DOUTPUT="$(BUILD)" -P data/Dist.cmake

# Refreshes the pictures from the GUI tests: the window's, which the README shows, and the
# software centres' (the metainfo's), Nubrak in use beside a file manager.
screenshot: build
	@cd $(BUILD) && ctest -R 'GuiTest\.(TheWindowShows|FavoritesDraggedFromTheFileManagerMake)' \
	  --output-on-failure >/dev/null
	@mkdir -p data/screenshots
	@for picture in window.png in-use.png; do \
	  cp $(BUILD)/artifacts/$$picture data/screenshots/$$picture && \
	  echo "data/screenshots/$$picture refreshed from $(BUILD)/artifacts/$$picture"; \
	done

clean:
	rm -rf build build-asan build-fuzz
