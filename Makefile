# Kadrilux: `make run` starts the app, `make test` runs every test. Both install what
# is missing first.

BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: deps build run test test-fidelity test-screens lint bench dev package image install uninstall clean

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

test: deps $(BUILD)/build.ninja
	@ninja -C $(BUILD) -j $(JOBS) kadrilux_test_programs
	@scripts/run-tests

# Two long browser suites of their own: the template studio's preview against the
# renderer's frames (each renders video), and every screen photographed and swept for
# accessibility findings.
test-fidelity: deps $(BUILD)/build.ninja
	@ninja -C $(BUILD) -j $(JOBS) kadrilux_test_programs
	@BUILD="$(BUILD)" scripts/run-browser-suite fidelity

test-screens: deps $(BUILD)/build.ninja
	@ninja -C $(BUILD) -j $(JOBS) kadrilux_test_programs
	@BUILD="$(BUILD)" scripts/run-browser-suite screens

# clang-tidy over src/ with the checks chosen in .clang-tidy (a configure-only tree of its own).
lint: deps
	@scripts/lint-cpp

bench: build
	@scripts/run-bench

dev: build
	@scripts/dev

package: build
	@scripts/package

# An OCI image with kadrilux-render and ffmpeg; skipped with a message without podman or
# docker, which is checked before anything is built.
image:
	@BUILD="$(BUILD)" scripts/image

# DESTDIR stages the tree elsewhere (a package build). The files written are recorded in
# the build's install_manifest.txt without DESTDIR: uninstall removes exactly those, under
# the same DESTDIR.
install: deps $(BUILD)/build.ninja
	@ninja -C $(BUILD) -j $(JOBS) kadrilux kadrilux_icons
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@if [ ! -f $(BUILD)/install_manifest.txt ]; then \
	  echo "make uninstall: $(BUILD)/install_manifest.txt is missing: nothing was installed from this build"; exit 1; fi
	@sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -r -d '\n' rm -f --

clean:
	rm -rf $(BUILD) build-asan dist frontend/dist
