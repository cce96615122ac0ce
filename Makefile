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
QUIET_WEB_BUILD = $(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j$(JOBS) $(1) -- --no-print-directory | sed -u '/^\[...%\] Built target /d'

# The browser build: configured apart with emscripten, served from $(WEB).
WEB_BUILD ?= build-web-cmake
WEB ?= build-web
# emscripten's optimiser runs on Debian's Node.js modules.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: run test build configure deps install uninstall deb web serve-web test-web measure-web serve

# The packages the goals given need (scripts/install-deps): the game's to
# build and play, the tests' for make test and make deb, the browser build's
# for the web goals. make deps DEPS=all installs what CI needs as well.
DEPS ?= $(if $(filter web serve-web test-web measure-web,$(MAKECMDGOALS)),web,$\
	$(if $(filter test deb,$(MAKECMDGOALS)),test,game))

deps:
	@scripts/install-deps $(DEPS)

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

# The relay server of the network game on this machine only, until
# interrupted (docs/server.md): the games on it join ws://127.0.0.1:$(SERVE_PORT)/.
SERVE_PORT ?= 8765
serve: configure
	@$(call QUIET_BUILD,--target potemaru-server)
	@exec $(BUILD)/src/server/potemaru-server --port $(SERVE_PORT)

# A build configured before GoogleTest and LZ4 were there has no tests: it
# is configured again.
test: configure
	@test -f $(BUILD)/tests/CTestTestfile.cmake || cmake -S . -B $(BUILD) >/dev/null
	@test -f $(BUILD)/tests/CTestTestfile.cmake || \
		{ echo "make test: no GoogleTest or no LZ4 (scripts/install-deps test)" >&2; exit 1; }
	@$(call QUIET_BUILD)
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The browser tests (tests/web): the web build in headless Chromium against
# the native runner. make web first.
test-web: configure tests/web/node_modules/.package-lock.json
	@test -f $(WEB)/replay.html || { echo "make test-web: $(WEB)/ has no replay.html; run make web first" >&2; exit 1; }
	@$(call QUIET_BUILD,--target potemaru-replay potemaru_media_pack potemaru_catalogues)
	@cd tests/web && POTEMARU_BUILD="$(abspath $(BUILD))" POTEMARU_WEB="$(abspath $(WEB))" node --test --test-concurrency=1 frames.test.js play.test.js faults.test.js touch.test.js nginx.test.js room.test.js

# The web build's bytes and its time to the first frame (docs/benchmarks.md).
measure-web: deps tests/web/node_modules/.package-lock.json
	@POTEMARU_WEB="$(abspath $(WEB))" node tests/web/measure.js

# playwright-core at the version locked; it drives Debian's Chromium and
# never downloads a browser.
tests/web/node_modules/.package-lock.json: tests/web/package-lock.json
	@cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error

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

# The game in a browser (docs/web.md): the native build makes the
# media, the catalogues and the glyph sheet; emscripten the game and the runner.
web: configure
	@$(call QUIET_BUILD,--target potemaru_media potemaru_catalogues potemaru_glyph_sheet potemaru-icon)
	@test -f $(WEB_BUILD)/CMakeCache.txt || $(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(call QUIET_WEB_BUILD,--target potemaru potemaru-replay)
	@scripts/prepare-web $(BUILD) $(WEB_BUILD) $(WEB)

# Serves $(WEB) on this machine only, until interrupted.
serve-web: web
	@echo "serve-web: http://127.0.0.1:8000/"
	@cd $(WEB) && exec python3 -m http.server 8000 --bind 127.0.0.1
