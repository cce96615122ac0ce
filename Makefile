# The two commands of the README. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
# Where make install puts the game; DESTDIR (for packagers) is honoured too.
PREFIX ?= /usr/local

.PHONY: run test build deps install uninstall deb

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

# The game, its media, launcher, desktop entry, icons and metadata under PREFIX.
install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last make install put there (its manifest in the build);
# give the same DESTDIR.
uninstall:
	@cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P desktop/uninstall.cmake

# A .deb of the same install, in the build folder.
deb: build
	@cd $(BUILD) && cpack -G DEB
