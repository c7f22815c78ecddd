# Thin wrapper over the CMake presets; see README.md.
.PHONY: play test bench deps headless clean format fuzz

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

# FUZZ_SECONDS per target (default 60); findings in build/fuzz/findings/.
fuzz: deps
	scripts/fuzz

format:
	find engine src app tests bench fuzz -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
