# The two commands of the README, `make run` and `make test`, and
# `make package`, the Debian packages in build-package/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESET ?= default
BUILD_DIR := $(if $(filter debug arm64,$(PRESET)),build-$(PRESET),build)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-debug test-arm64 test-system test-system-arm64 package package-arm64 clean

all: build

deps:
	@scripts/install-deps $(if $(filter arm64,$(PRESET)),--arm64)

configure: deps
	@cmake --preset $(PRESET) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Runs the program in run/, a working copy of the demo files made on the
# first run and kept afterwards (also by `make clean`), so that edits last.
RUN_DIR := run
run: configure
	@printf 'garland: building... '
	@cmake --build --preset $(PRESET) -j $(JOBS) --target garland >$(BUILD_DIR)/run-build.log 2>&1 \
	  || { echo 'failed:'; cat $(BUILD_DIR)/run-build.log; exit 1; }
	@echo 'done ($(BUILD_DIR)/garland)'
	@mkdir -p $(RUN_DIR)
	@for f in data_1.qz4 speed.qz4 times.qz4; do \
	  [ -e $(RUN_DIR)/$$f ] || cp demo/$$f $(RUN_DIR)/$$f; done
	@echo 'garland: starting on the data files in $(RUN_DIR)/'
	@cd $(RUN_DIR) && ../$(BUILD_DIR)/garland

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

test-debug:
	@$(MAKE) --no-print-directory test PRESET=debug

# The arm64 (Raspberry Pi OS) cross build, its tests run here under
# qemu-aarch64.
test-arm64:
	@$(MAKE) --no-print-directory test PRESET=arm64

# The packages installed and run on a Debian 12 booted under QEMU (as root;
# the image is built once and cached): the checks of label system.
test-system: configure package
	@scripts/install-deps --system
	@GARLAND_SYSTEM_TEST=1 ctest --preset $(PRESET) -L '^system$$' -j $(JOBS)

# The arm64 build's garland on the GPIO lines of an arm64 machine booted
# under qemu-system-aarch64 (the kernel and libraries downloaded once and
# cached): the check of label system-arm64.
test-system-arm64:
	@scripts/install-deps --system-arm64
	@$(MAKE) --no-print-directory build PRESET=arm64
	@$(MAKE) --no-print-directory configure
	@GARLAND_SYSTEM_TEST=1 ctest --preset default -L '^system-arm64$$'

# garland_VERSION_ARCH.deb and garland-ola_VERSION_ARCH.deb, built with the
# prefix /usr and without the tests.
package:
	@scripts/install-deps --packages
	@cmake --preset package $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset package -j $(JOBS)
	@cpack --preset package

# The same for arm64, in build-package-arm64/.
package-arm64:
	@scripts/install-deps --packages --arm64
	@cmake --preset package-arm64 $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset package-arm64 -j $(JOBS)
	@cpack --preset package-arm64

clean:
	rm -rf build build-debug build-fuzz build-arm64 build-package build-package-arm64
