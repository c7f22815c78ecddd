# Thin wrapper over the CMake presets; see README.md.
.PHONY: play test bench deps headless clean format fuzz web web-deps web-test

ARGS ?=
JOBS ?= $(shell nproc)
# Tests in parallel, one per core up to eight: more than the cores starves the long play-through
# tests of their time on a small machine.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

deps:
	@scripts/install-deps

build-release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

play: build-release
	scripts/play $(ARGS)

headless: build-release
	./build/release/app/verdalith --headless $(ARGS)

test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(TEST_JOBS)

bench: deps
	cmake --preset release -DVERDALITH_BENCH=ON >/dev/null
	cmake --build --preset release -j $(JOBS)
	scripts/bench

# The browser build: build/web/site/ (serve it, e.g. python3 -m http.server -d build/web/site
# --bind 127.0.0.1) and build/web/node/verdalith.js (node, headless, the desktop flags).
web-deps:
	@scripts/install-web-deps
	@JOBS=$(WEB_JOBS) scripts/build-web-deps

WEB_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
web: web-deps
	@JOBS=$(WEB_JOBS) scripts/build-web

# Under node: the autopilot wins every level, native and wasm agree; in headless Chromium: the page.
web-test: web
	scripts/web-test

# FUZZ_SECONDS per target (default 60); findings in build/fuzz/findings/.
fuzz: deps
	scripts/fuzz

format:
	find engine src app tests bench fuzz -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
