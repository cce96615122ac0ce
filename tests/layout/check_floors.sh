#!/bin/sh
# The source tree is a stack of floors; a file may include only from its own
# floor and those below it, and only the library layer sees SDL.
# Usage: check_floors.sh SRC_DIR
#   0 text/            code-page text
#   0 media/           the names of the media files
#   1 archive/         the media archive
#   2 platform/        the library layer and its backends
#   3 app/state.*      what every scene uses
#   4 scenes/          the scenes
#   5 app/             the entry and the frame loop
#   6 replay/          the headless runner
set -u
cd "$1" || exit 2

floor() {
    case "$1" in
        text/*) echo 0 ;;
        media/*) echo 0 ;;
        archive/*) echo 1 ;;
        platform/*) echo 2 ;;
        app/state.*) echo 3 ;;
        scenes/*) echo 4 ;;
        app/*) echo 5 ;;
        replay/*) echo 6 ;;
        *) echo 9 ;;
    esac
}

bad=0
for file in $(find . -name '*.cpp' -o -name '*.h' | sed 's#^\./##' | sort); do
    own=$(floor "$file")
    dir=$(dirname "$file")
    for inc in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
        # A bare name is a file of the same folder.
        case "$inc" in */*) path=$inc ;; *) path=$dir/$inc ;; esac
        theirs=$(floor "$path")
        if [ "$theirs" -gt "$own" ]; then
            echo "$file (floor $own) includes $inc (floor $theirs)"
            bad=1
        fi
    done
    if [ "$own" -ne 2 ] && grep -q '^#include <SDL' "$file"; then
        echo "$file includes SDL outside the library layer"
        bad=1
    fi
done
[ "$bad" -eq 0 ] && echo "every include goes down the stack"
exit "$bad"
