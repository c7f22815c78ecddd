# Thin wrapper over the CMake presets; see README.md.
.PHONY: play test bench deps headless clean format

ARGS ?=
JOBS ?= $(shell nproc)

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
	ctest --preset asan

bench: deps
	cmake --preset release -DVERDALITH_BENCH=ON >/dev/null
	cmake --build --preset release -j $(JOBS)
	scripts/bench

format:
	find engine src app tests bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
