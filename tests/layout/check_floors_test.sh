#!/bin/sh
# The floor check against a small tree that keeps every rule, then against
# that tree with one file more that breaks (or keeps) one rule each.
# Usage: check_floors_test.sh CHECK_FLOORS_SH
set -u
check=$1
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

# put PATH LINE...: a file of the tree, one line an argument.
put() {
    mkdir -p "$(dirname "$1")"
    target=$1
    shift
    printf '%s\n' "$@" >"$target"
}

cd "$tmp" || exit 2
put good/text/sjis.h '#pragma once'
put good/archive/lookup.h '#include "text/sjis.h"'
put good/platform/lib.h '#pragma once'
put good/platform/core.h '#include "platform/lib.h"'
put good/platform/core.cpp '#include "platform/backends/backend.h"' '#include "text/sjis.h"'
put good/platform/backends/backend.h '#include "platform/lib.h"'
put good/platform/backends/sdl.cpp '#include <SDL.h>' '#include <SDL_syswm.h>' \
    '#include "platform/backends/backend.h"' '#include "platform/draw/icon.h"'
put good/platform/draw/icon.h '#pragma once'
put good/platform/draw/compositor.cpp '#include "platform/core.h"' '#include "archive/lookup.h"'
put good/platform/sound/codec.h '// SDL_Init is not needed.' '#include <SDL_audio.h>' '#include <SDL_hints.h>'
put good/platform/sound/mixer.cpp '#include "platform/backends/backend.h"' '#include "codec.h"'
put good/platform/files/player_files.h '#pragma once'
put good/platform/files/player_files.cpp '#include "platform/backends/backend.h"' '#include "player_files.h"'
put good/app/game.cpp '#include "platform/lib.h"' '#include "platform/files/player_files.h"'

fails=0
if ! out=$(sh "$check" good 2>&1); then
    echo "FAIL: the tree that keeps every rule is refused:"
    echo "$out"
    fails=1
fi

# Each case: the file added, its one line, and what the check says of it
# ("" when it passes).
while IFS='|' read -r file line says; do
    rm -rf case && cp -R good case
    put "case/$file" "$line"
    out=$(sh "$check" case 2>&1)
    status=$?
    if [ -z "$says" ]; then
        [ "$status" -eq 0 ] && continue
        echo "FAIL: $file with '$line' is refused:"
    else
        case "$out" in
            *"$says"*) [ "$status" -ne 0 ] && continue ;;
        esac
        echo "FAIL: $file with '$line' does not fail saying '$says':"
    fi
    echo "$out"
    fails=1
done <<'EOF'
text/cp932.cpp|#include "archive/lookup.h"|text/cp932.cpp (floor 0) includes archive/lookup.h (floor 1)
platform/lib.cpp|#include "app/state.h"|platform/lib.cpp (floor 2) includes app/state.h (floor 3)
platform/text/text.cpp|#include "platform/draw/icon.h"|(room text) includes platform/draw/icon.h (room draw), which
platform/draw/frames.cpp|#include "platform/backends/backend.h"|(room draw) includes platform/backends/backend.h
platform/core.cpp|#include "platform/sound/codec.h"|(room hall) includes platform/sound/codec.h (room sound)
platform/files/media_access.cpp|#include "platform/files/player_files.h"|
platform/backends/web.cpp|#include "platform/core.h"|
app/main.cpp|#include "platform/core.h"|app/main.cpp (floor 5) includes platform/core.h, which is not a public header
replay/main.cpp|#include "platform/backends/backend.h"|which is not a public header of the library layer
platform/text/console.cpp|#include "text/sjis.h"|
platform/core.cpp|#include "draw/icon.h"|includes draw/icon.h, which also names platform/draw/icon.h beside it
platform/backends/headless.cpp|#include <SDL_events.h>|
platform/draw/picture.cpp|#include <SDL.h>|platform/draw/picture.cpp includes <SDL.h> outside backends/ and sound/
platform/sound/wav.cpp|#include <SDL_stdinc.h>|
platform/sound/ogg.cpp|#include <SDL.h>|platform/sound/ogg.cpp includes <SDL.h>: sound/ sees only SDL's audio formats
platform/sound/decode.cpp|    SDL_ConvertAudio(&cvt);|
platform/sound/decode.cpp|    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);|decode.cpp calls SDL's devices
platform/sound/mp3.cpp|    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;|mp3.cpp calls SDL's devices
app/main.cpp|#include <SDL.h>|app/main.cpp includes <SDL.h> outside the library layer
EOF
[ "$fails" -eq 0 ] && echo "the floor check keeps and refuses what its rules say"
exit "$fails"
