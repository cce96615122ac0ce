#!/bin/sh
# The source tree is a stack of floors; a file may include only from its own
# floor and those below it, and only the library layer sees SDL.
# Usage: check_floors.sh SRC_DIR
#   0 text/            code-page text
#   0 media/           the names of the media files
#   1 archive/         the media archive
#   2 platform/        the library layer
#   3 net/             the lockstep session and the protocol's messages
#   3 app/state.*      what every scene uses
#   4 scenes/          the scenes
#   5 app/             the entry and the frame loop
#   6 replay/          the headless runner
#
# The library layer keeps its public headers and its life cycle in platform/
# itself (the hall) and the rest in rooms, a folder per concern:
#   backends/  the SDL, headless and browser backends behind backend.h
#   draw/      the compositor, the pictures, the screenshots and the icon
#   text/      the text operations, the console and the fonts
#   sound/     the mixer and the decoders
#   files/     the player's files and the media's access
# Its files include from the hall and from their own room; from another room
# only what they need of it: backends/backend.h from the hall (the life
# cycle), sound/ (the audio device and the clock) and files/ (a file saved),
# and draw/icon.h from backends/ (the window's icon). Above the library layer
# a file includes only its public headers: those of the hall but core.h, and
# files/player_files.h.
#
# SDL's video, event and device API is seen only in backends/. sound/ reads
# and converts audio formats through SDL (SDL_audio.h, SDL_endian.h,
# SDL_hints.h, SDL_rwops.h, SDL_stdinc.h) and calls none of its device or
# subsystem functions. No other file includes SDL.
#
# An include with a folder is rooted at SRC_DIR, and no file of that name
# stands beside the including file, where the compiler would look first.
set -u
cd "$1" || exit 2

floor() {
    case "$1" in
        text/*) echo 0 ;;
        media/*) echo 0 ;;
        archive/*) echo 1 ;;
        platform/*) echo 2 ;;
        net/*) echo 3 ;;
        app/state.*) echo 3 ;;
        scenes/*) echo 4 ;;
        app/*) echo 5 ;;
        replay/*) echo 6 ;;
        *) echo 9 ;;
    esac
}

# The room of a file of the library layer: its folder in platform/, "hall"
# for platform/ itself, nothing outside the layer.
room() {
    case "$1" in
        platform/*/*)
            rest=${1#platform/}
            echo "${rest%%/*}"
            ;;
        platform/*) echo hall ;;
    esac
}

# Whether a file of room $1 may include $3, a file of room $2.
room_may_include() {
    [ "$2" = hall ] || [ "$2" = "$1" ] && return 0
    case "$3" in
        platform/backends/backend.h) case "$1" in hall | sound | files) return 0 ;; esac ;;
        platform/draw/icon.h) [ "$1" = backends ] && return 0 ;;
    esac
    return 1
}

# Whether the game and the runner may include $1 of the library layer.
public_header() {
    case "$1" in
        platform/core.h) return 1 ;;
        platform/files/player_files.h) return 0 ;;
        platform/*/*) return 1 ;;
        platform/*.h) return 0 ;;
    esac
    return 1
}

# The headers of SDL's audio formats, conversion and WAV reading.
SOUND_SDL=" SDL_audio.h SDL_endian.h SDL_hints.h SDL_rwops.h SDL_stdinc.h "
# Calls that start SDL or open, drive or ask after its devices.
SDL_DEVICE_CALL='SDL_[A-Za-z]*(Init|Quit|AudioDevice|AudioDriver|AudioStatus|NumAudio|OpenAudio|CloseAudio'
SDL_DEVICE_CALL=$SDL_DEVICE_CALL'|PauseAudio|LockAudio|UnlockAudio|QueueAudio|QueuedAudio)[A-Za-z]*[[:space:]]*\('

bad=0
for file in $(find . -name '*.cpp' -o -name '*.h' | sed 's#^\./##' | sort); do
    own=$(floor "$file")
    ownRoom=$(room "$file")
    dir=$(dirname "$file")
    for inc in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
        # A bare name is a file of the same folder.
        case "$inc" in
            */*)
                path=$inc
                if [ "$dir" != . ] && [ -e "$dir/$inc" ]; then
                    echo "$file includes $inc, which also names $dir/$inc beside it"
                    bad=1
                fi
                ;;
            *) path=$dir/$inc ;;
        esac
        theirs=$(floor "$path")
        theirRoom=$(room "$path")
        if [ "$theirs" -gt "$own" ]; then
            echo "$file (floor $own) includes $inc (floor $theirs)"
            bad=1
        elif [ -n "$ownRoom" ] && [ -n "$theirRoom" ] && ! room_may_include "$ownRoom" "$theirRoom" "$path"; then
            echo "$file (room $ownRoom) includes $inc (room $theirRoom), which its room does not need"
            bad=1
        elif [ "$own" -gt 2 ] && [ -n "$theirRoom" ] && ! public_header "$path"; then
            echo "$file (floor $own) includes $inc, which is not a public header of the library layer"
            bad=1
        fi
    done
    for sdl in $(sed -n 's/^#include <\(SDL[^>]*\)>.*/\1/p' "$file"); do
        case "$ownRoom:$SOUND_SDL" in
            backends:*) ;;
            sound:*" $sdl "*) ;;
            sound:*)
                echo "$file includes <$sdl>: sound/ sees only SDL's audio formats"
                bad=1
                ;;
            :*)
                echo "$file includes <$sdl> outside the library layer"
                bad=1
                ;;
            *)
                echo "$file includes <$sdl> outside backends/ and sound/"
                bad=1
                ;;
        esac
    done
    if [ "$ownRoom" = sound ] && grep -Eq "$SDL_DEVICE_CALL" "$file"; then
        echo "$file calls SDL's devices, which only backends/ drives:"
        grep -En "$SDL_DEVICE_CALL" "$file" | sed 's/^/    /'
        bad=1
    fi
done
if [ "$bad" -eq 0 ]; then
    echo "every include goes down the stack"
    echo "the library layer's rooms include the hall, themselves and only what they need of each other"
    echo "above the library layer only its public headers are included"
    echo "SDL's devices are seen only in backends/, its audio formats in sound/ too, and SDL nowhere else"
fi
exit "$bad"
