# Kadrilux: `make run` starts the app, `make test` runs every test. Both install what
# is missing first.

BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps build run test test-unit test-sanitize test-page test-e2e bench dev package clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: deps $(BUILD)/build.ninja
	@ninja -C $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display available (DISPLAY and WAYLAND_DISPLAY are unset); start Kadrilux from a desktop session"; exit 1; fi
	@$(BUILD)/kadrilux

test: build
	@scripts/run-tests

bench: build
	@scripts/run-bench

dev: build
	@scripts/dev

package: build
	@scripts/package

clean:
	rm -rf $(BUILD) build-asan dist frontend/dist
