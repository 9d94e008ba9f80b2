BUILD_DIR := build
JOBS := $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build run test install deb fresh-check bench conformance realworld windows format-check clean

all: build

deps:
	@scripts/install_dependencies.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run_sample.sh

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# fxhost and its compile worker, side by side in $(PREFIX)/bin.
install: build
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --install $(BUILD_DIR)

# The Debian package, built by dpkg-buildpackage into $(BUILD_DIR)/ and checked by lintian.
deb:
	@scripts/build_deb.sh

# The README's set-up on a new minimal Debian 12 root (debootstrap, chroot); as root.
fresh-check:
	@scripts/fresh_check.sh

# The performance figures (bench/); not part of `make test`.
bench: build
	@cd $(BUILD_DIR) && ./fxbench

# The HLSL conformance files against the stand-ins; tracked, not gating.
conformance: build
	@$(BUILD_DIR)/fxconform $(CURDIR)/../shared/conformance

# The published shaders in ../shared/realworld, compiled and drawn; tracked, not gating.
realworld: build
	@$(BUILD_DIR)/fxrealworld $(CURDIR)/../shared/realworld

# The host as a Windows program (build-windows/fxhost.exe), cross-compiled with mingw-w64.
windows:
	@scripts/build_windows.sh

# Every tracked C++ file against .clang-format.
format-check:
	@scripts/format_check.sh

clean:
	rm -rf $(BUILD_DIR)
