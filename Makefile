# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESET ?= default
BUILD_DIR := $(if $(filter debug,$(PRESET)),build-debug,build)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-debug clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Runs the program in a working copy of the demo files under build/,
# made on the first run and kept afterwards so that edits last.
run: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target garland
	@mkdir -p $(BUILD_DIR)/run
	@for f in data_1.qz4 speed.qz4 times.qz4; do \
	  [ -e $(BUILD_DIR)/run/$$f ] || cp demo/$$f $(BUILD_DIR)/run/$$f; done
	@cd $(BUILD_DIR)/run && ../garland

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

test-debug:
	@$(MAKE) --no-print-directory test PRESET=debug

clean:
	rm -rf build build-debug build-fuzz
