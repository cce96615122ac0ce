# The two commands of the README. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
# Where make install puts the game; DESTDIR (for packagers) is honoured too.
PREFIX ?= /usr/local

# The builds below filter cmake's output through a pipe, whose failure must
# still stop make.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

# Builds the targets given (all without), saying only what it does: no
# folders entered, no targets already up to date.
QUIET_BUILD = cmake --build $(BUILD) -j$(JOBS) $(1) -- --no-print-directory | sed -u '/^\[...%\] Built target /d'

.PHONY: run test build configure deps install uninstall deb

deps:
	@scripts/install-deps

# Configured once; the build itself configures again when a CMakeLists.txt
# changes.
configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@$(call QUIET_BUILD)

# Plays the game in the run folder, which holds its media and its own files.
# Builds only the game, its media and the pack tool.
run: configure
	@$(call QUIET_BUILD,--target potemaru potemaru_media_pack)
	@scripts/prepare-run $(BUILD) run
	@cd run && exec ../$(BUILD)/src/potemaru

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The game, its media, launcher, desktop entry, icons, metadata, manual page
# and licences under PREFIX.
install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last make install put there (its manifest in the build);
# give the same DESTDIR.
uninstall:
	@cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P desktop/uninstall.cmake

# A .deb of the same install, in the build folder.
deb: build
	@cd $(BUILD) && cpack -G DEB
