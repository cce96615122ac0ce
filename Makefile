# The two commands of the README. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# Plays the game in the run folder, which holds its media and its own files.
run: build
	@scripts/prepare-run $(BUILD) run
	@cd run && exec ../$(BUILD)/src/potemaru

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
