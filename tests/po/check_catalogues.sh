#!/bin/sh
# The message catalogues against the game's sources: po/potemaru.pot holds
# exactly the texts marked with Tr and N_, and every shipped .po translates
# every one of them.
# Usage: check_catalogues.sh SOURCE_DIR
set -eu
cd "$1"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/potemaru-po-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
LC_ALL=C.UTF-8 xgettext --from-code=UTF-8 --keyword=Tr --keyword=N_ --sort-by-file --no-location \
    --package-name=potemaru -o "$tmp/sources.pot" $(find src/app src/scenes -name '*.cpp' | LC_ALL=C sort) 2>/dev/null
ids() { LC_ALL=C.UTF-8 msgcat --no-wrap --sort-output "$1" | grep '^msgid ' | grep -vx 'msgid ""'; }
ids "$tmp/sources.pot" >"$tmp/want"
ids po/potemaru.pot >"$tmp/have"
diff -u "$tmp/have" "$tmp/want" >&2 || { echo "po/potemaru.pot is stale: make it again (target potemaru_pot)" >&2; exit 1; }
bad=0
for po in po/*.po; do
    msgcmp "$po" "$tmp/sources.pot" || bad=1
done
[ "$bad" -eq 0 ] && echo "every catalogue translates every text"
exit "$bad"
