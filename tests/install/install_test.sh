#!/bin/sh
# The install, seen from outside: what make install puts where, the launcher
# and the player's folder, the validators, make uninstall and the .deb with
# lintian's verdict.
#
#   install_test.sh tree|launcher|validate|deb BUILD_DIR EXPECT_MEDIA(0|1)
#
# Installs the component potemaru (all there is), whose manifest is
# install_manifest_potemaru.txt: make uninstall's install_manifest.txt stays
# as the last make install left it. Exit 77: skipped.
set -eu

mode=$1
build=$2
media=$3
app=io.github.potemaru.potemaru
source=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/potemaru-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# install PREFIX [DESTDIR]
install_to() {
    DESTDIR=${2-} cmake --install "$build" --prefix "$1" --component potemaru >"$tmp/install.log" ||
        fail "install to $1: $(cat "$tmp/install.log")"
}

# The files an install under the prefix /usr holds, one a line, sorted; the
# launcher is in usr/LAUNCHER_DIR.
expected_files() {
    {
        echo "usr/$1/potemaru"
        echo usr/libexec/potemaru/potemaru
        [ "$media" = 1 ] && echo usr/share/potemaru/media.pack
        for po in "$source"/po/*.po; do echo "usr/share/locale/$(basename "$po" .po)/LC_MESSAGES/potemaru.mo"; done
        echo "usr/share/applications/$app.desktop"
        echo "usr/share/metainfo/$app.metainfo.xml"
        for shot in board results title; do echo "usr/share/potemaru/screenshots/$shot.png"; done
        for size in 48 64 128 256; do echo "usr/share/icons/hicolor/${size}x$size/apps/$app.png"; done
        echo usr/share/man/man6/potemaru.6.gz
        echo "usr/$1/potemaru-server"
        echo usr/share/man/man6/potemaru-server.6.gz
        echo usr/share/doc/potemaru/copyright
        echo usr/share/doc/potemaru/changelog.gz
        [ "$1" = games ] && echo usr/share/lintian/overrides/potemaru  # the .deb's
    } | LC_ALL=C sort
}

# appstreamcli validate --pedantic with its network checks, as on line: in a
# network namespace of the test's own, the hosts of the metadata's addresses
# stand at 127.0.0.1 and serve what GitHub would, the repository's pages and
# its tree under the release's tag (the tree as it is here); their
# certificate is the only one trusted. Exit 77 where no such namespace can be
# made.
online_validation() {
    for tool in appstreamcli unshare ip openssl python3; do
        command -v $tool >/dev/null || { echo "validate: no $tool, so no validation as on line" >&2; exit 77; }
    done
    unshare -rnm true 2>/dev/null || { echo "validate: no network namespace here, so no validation as on line" >&2; exit 77; }
    hosts="github.com raw.githubusercontent.com"
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=potemaru-test -keyout "$tmp/key.pem" \
        -out "$tmp/cert.pem" -addext "subjectAltName=DNS:github.com,DNS:raw.githubusercontent.com" 2>/dev/null ||
        fail "openssl made no certificate"
    version=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$1")
    www=$tmp/www/potemaru/potemaru
    mkdir -p "$www/issues"
    echo "<p>potemaru</p>" >"$www/index.html"
    echo "<p>issues</p>" >"$www/issues/index.html"
    ln -s "$source" "$www/v$version"
    echo "127.0.0.1 $hosts" >"$tmp/hosts"
    # shellcheck disable=SC2016
    timeout 60 unshare -rnm sh -c '
        tmp=$1 metainfo=$2 serve=$3
        ip link set lo up &&
        mount --bind "$tmp/hosts" /etc/hosts &&
        mount -t tmpfs none /etc/ssl/certs &&
        cp "$tmp/cert.pem" /etc/ssl/certs/ca-certificates.crt || exit 2
        python3 "$serve" "$tmp/www" "$tmp/cert.pem" "$tmp/key.pem" "$tmp/ready" 2>"$tmp/server.log" &
        server=$!
        tries=0
        while [ ! -e "$tmp/ready" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
        LC_ALL=C.UTF-8 appstreamcli validate --strict --pedantic "$metainfo"
        status=$?
        kill $server
        exit $status
    ' sh "$tmp" "$1" "$(dirname "$0")/serve_https.py" >"$tmp/out" 2>&1 ||
        fail "appstreamcli validate as on line: $(cat "$tmp/out")"
    grep -v '^✔ Validation was successful\.$' "$tmp/out" | grep -v '^$' >"$tmp/findings" || true
    no_findings "$tmp/findings" "appstreamcli validate as on line"
}

# Width and height of a PNG file, "W H".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# Checks the tree of an install under /usr at root, its launcher in
# usr/LAUNCHER_DIR.
check_tree() {
    root=$1
    launcher=/usr/$2/potemaru
    (cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/files"
    expected_files "$2" >"$tmp/expected"
    diff -u "$tmp/expected" "$tmp/files" >&2 || fail "the installed files differ"
    [ -x "$root$launcher" ] || fail "the launcher is not executable"
    [ -x "$root/usr/libexec/potemaru/potemaru" ] || fail "the game is not executable"
    head -c 4 "$root/usr/libexec/potemaru/potemaru" | grep -q ELF || fail "the game is not a program"
    sh -n "$root$launcher" || fail "the launcher is no sh script"
    grep -qx "game='/usr/libexec/potemaru/potemaru'" "$root$launcher" || fail "the launcher's game"
    grep -qx "media='/usr/share/potemaru/media.pack'" "$root$launcher" || fail "the launcher's media"
    grep -qx "locale='/usr/share/locale'" "$root$launcher" || fail "the launcher's catalogues"
    grep -qx "Exec=\"$launcher\"" "$root/usr/share/applications/$app.desktop" || fail "the entry's Exec"
    for choice in window fullscreen; do
        grep -qx "Exec=\"$launcher\" --$choice" "$root/usr/share/applications/$app.desktop" ||
            fail "the entry's action --$choice"
    done
    grep -qx "Icon=$app" "$root/usr/share/applications/$app.desktop" || fail "the entry's Icon"
    grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$root/usr/share/metainfo/$app.metainfo.xml" ||
        fail "the metadata's launchable"
    for size in 48 64 128 256; do
        [ "$(png_size "$root/usr/share/icons/hicolor/${size}x$size/apps/$app.png")" = "$size $size" ] ||
            fail "the icon of ${size}x$size has another size"
    done
    # The manual page reads without a warning from man.
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/potemaru.6.gz" 2>"$tmp/man" >/dev/null ||
        fail "man cannot show the manual page"
    [ ! -s "$tmp/man" ] || fail "the manual page: $(cat "$tmp/man")"
}

# Fails unless the validator's output, in the file, is empty.
no_findings() {
    [ ! -s "$1" ] || fail "$2: $(cat "$1")"
}

case $mode in
tree)
    install_to /usr "$tmp/root"
    check_tree "$tmp/root" bin
    # make uninstall removes the files and the game's own folders.
    DESTDIR="$tmp/root" cmake -DMANIFEST="$build/install_manifest_potemaru.txt" \
        -P "$(dirname "$0")/../../desktop/uninstall.cmake" >/dev/null
    left=$(cd "$tmp/root" && find . -type f -o -type l)
    [ -z "$left" ] || fail "left after uninstall: $left"
    [ ! -e "$tmp/root/usr/libexec/potemaru" ] || fail "libexec/potemaru left after uninstall"
    [ ! -e "$tmp/root/usr/share/potemaru" ] || fail "share/potemaru left after uninstall"
    ;;

validate)
    install_to /usr "$tmp/root"
    metainfo=$tmp/root/usr/share/metainfo/$app.metainfo.xml
    ran=0
    # Not even a hint from either validator.
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$tmp/root/usr/share/applications/$app.desktop" >"$tmp/out" 2>&1 ||
            fail "desktop-file-validate: $(cat "$tmp/out")"
        no_findings "$tmp/out" desktop-file-validate
        ran=1
    fi
    if command -v appstreamcli >/dev/null; then
        # Its verdict in English and UTF-8 whatever the locale: its mark
        # reads "?" in C, and its words are translated in others.
        LC_ALL=C.UTF-8 appstreamcli validate --no-net --strict --pedantic "$metainfo" >"$tmp/out" 2>&1 ||
            fail "appstreamcli validate: $(cat "$tmp/out")"
        grep -v '^✔ Validation was successful\.$' "$tmp/out" | grep -v '^$' >"$tmp/findings" || true
        no_findings "$tmp/findings" "appstreamcli validate"
        ran=1
    fi
    # Every screenshot the metadata names was taken by the build, at its size,
    # is installed, and is the one kept in the tree at the path of its address
    # (which the release's tag publishes).
    sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*|\1 \2 \3|p' \
        "$metainfo" >"$tmp/shots"
    [ "$(wc -l <"$tmp/shots")" -ge 1 ] || fail "the metadata names no screenshot"
    while read -r width height address; do
        name=${address##*/}
        shot=$build/desktop/screenshots/$name
        [ -f "$shot" ] || fail "the build took no $name"
        [ "$(png_size "$shot")" = "$width $height" ] || fail "$name is not $width by $height"
        cmp -s "$shot" "$tmp/root/usr/share/potemaru/screenshots/$name" || fail "$name is not installed"
        case $address in
        https://raw.githubusercontent.com/potemaru/potemaru/v*/desktop/screenshots/"$name") ;;
        *) fail "$address is no address of the tree's desktop/screenshots/" ;;
        esac
        cmp -s "$shot" "$source/desktop/screenshots/$name" ||
            fail "desktop/screenshots/$name is not the build's: take it again (target potemaru_metainfo_screenshots)"
    done <"$tmp/shots"
    [ $ran = 1 ] || exit 77
    online_validation "$metainfo"
    ;;

launcher)
    # Paths with spaces, quotes and shell syntax, for the prefix and the
    # player's data folder alike.
    weird='a b $(touch x) `touch y` "q" '\''s'\'''
    prefix="$tmp/prefix $weird"
    install_to "$prefix"
    (cd "$prefix" && find . | LC_ALL=C sort) >"$tmp/before"
    data="$tmp/data $weird"
    # The game on SDL's dummy display, stopped by SIGTERM (a close of its
    # window) after a second; no display, so no start-up question.
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$data" \
        timeout --preserve-status -s TERM 1 "$prefix/bin/potemaru" 2>"$tmp/err" || status=$?
    [ $status = 0 ] || fail "the game ended with $status: $(cat "$tmp/err")"
    folder="$data/potemaru"
    [ "$(od -An -tx1 "$folder/data.dat" | tr -d ' ')" = 01000000 ] || fail "no data.dat in the player's folder"
    [ -d "$folder/スクリーンショット" ] || fail "no screenshot folder in the player's folder"
    if [ "$media" = 1 ]; then
        [ "$(readlink "$folder/media.pack")" = "$prefix/share/potemaru/media.pack" ] || fail "media.pack not linked"
    else
        grep -q "the media are missing" "$tmp/err" || fail "no word of the missing media"
    fi
    [ "$(readlink "$folder/locale")" = "$prefix/share/locale" ] || fail "the catalogues not linked"
    [ ! -e "$tmp/x" ] && [ ! -e "$tmp/y" ] && [ ! -e "$folder/x" ] || fail "a path was run as a command"
    (cd "$prefix" && find . | LC_ALL=C sort) | diff -u "$tmp/before" - >&2 || fail "files were written under the prefix"

    # A player's own media.pack (not a link) is left alone.
    if [ "$media" = 1 ]; then
        rm "$folder/media.pack"
        echo mine >"$folder/media.pack"
        env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$data" \
            timeout --preserve-status -s TERM 1 "$prefix/bin/potemaru" 2>/dev/null || true
        [ "$(cat "$folder/media.pack")" = mine ] || fail "the player's own media.pack was replaced"
    fi

    # The options reach the game, which refuses one it does not know.
    status=0
    XDG_DATA_HOME="$data" "$prefix/bin/potemaru" --windowed 2>"$tmp/err" || status=$?
    [ $status = 2 ] && grep -q "^potemaru: unknown option --windowed " "$tmp/err" ||
        fail "the option did not reach the game: $(cat "$tmp/err")"

    # --help and --version are the game's, and make no folder.
    for option in --help --version; do
        XDG_DATA_HOME="$tmp/fresh" "$prefix/bin/potemaru" $option >"$tmp/out" 2>"$tmp/err" ||
            fail "$option failed: $(cat "$tmp/err")"
        grep -q "^\(usage: \)\?potemaru " "$tmp/out" && [ ! -s "$tmp/err" ] ||
            fail "$option: $(cat "$tmp/out" "$tmp/err")"
    done
    [ ! -e "$tmp/fresh" ] || fail "--help or --version made the game folder"

    # A folder that cannot be made: one line saying so, and no game.
    touch "$tmp/file"
    status=0
    XDG_DATA_HOME="$tmp/file/data" "$prefix/bin/potemaru" 2>"$tmp/err" || status=$?
    [ $status != 0 ] || fail "the launcher went on without its folder"
    [ "$(wc -l <"$tmp/err")" = 1 ] || fail "not one line: $(cat "$tmp/err")"
    grep -q "^potemaru: cannot make the game folder $tmp/file/data/potemaru: " "$tmp/err" ||
        fail "the message: $(cat "$tmp/err")"

    # A relative XDG_DATA_HOME is not used: the default under HOME is.
    mkdir "$tmp/home"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$tmp/home" \
        XDG_DATA_HOME=relative timeout --preserve-status -s TERM 1 "$prefix/bin/potemaru" 2>"$tmp/err" || status=$?
    [ $status = 0 ] || fail "the game ended with $status: $(cat "$tmp/err")"
    [ -f "$tmp/home/.local/share/potemaru/data.dat" ] || fail "no data.dat under HOME"
    ;;

deb)
    command -v dpkg-deb >/dev/null || exit 77
    (cd "$build" && cpack -G DEB -B "$tmp/deb" >"$tmp/cpack.log") || fail "cpack: $(cat "$tmp/cpack.log")"
    deb=$(ls "$tmp"/deb/*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    for d in fonts-mplus fonts-vlgothic libsdl2-2.0-0 libpng16-16 libvorbisfile3 libmpg123-0 \
        libfreetype6 libfontconfig1 libc6 libwebsockets17 libwebsockets-evlib-uv libuv1; do
        echo "$depends" | grep -q "\(^\|, \)$d\( \|,\|$\)" || fail "Depends lacks $d: $depends"
    done
    # X fonts serve the X server, which may be another machine's.
    echo "$depends" | grep -q xfonts && fail "Depends names an X font package: $depends"
    [ "$(dpkg-deb -f "$deb" Recommends)" = xfonts-mplus ] || fail "xfonts-mplus is not recommended"
    [ "$(dpkg-deb -f "$deb" Package)" = potemaru ] || fail "the package's name"
    mkdir "$tmp/root"
    dpkg-deb -x "$deb" "$tmp/root"
    check_tree "$tmp/root" games
    # Lintian finds nothing, down to its pedantic and informational tags
    # (overrides, each with its reason, in the package), in the package as it
    # ships: a build with libc's checked calls, not a Debug or sanitizer one.
    if grep -q -e '^CMAKE_BUILD_TYPE:STRING=Debug$' -e '^POTEMARU_SANITIZE:BOOL=ON$' -e '^POTEMARU_FUZZ:BOOL=ON$' \
        "$build/CMakeCache.txt"; then
        echo "lintian left out: a Debug or sanitizer build is no package anyone ships" >&2
        exit 0
    fi
    command -v lintian >/dev/null || fail "no lintian (scripts/install-deps installs it)"
    # Lintian leaves a file of its own in TMPDIR; this one goes with $tmp.
    TMPDIR=$tmp lintian -I --pedantic "$deb" >"$tmp/lintian" 2>"$tmp/lintian.err" ||
        fail "lintian: $(cat "$tmp/lintian" "$tmp/lintian.err")"
    no_findings "$tmp/lintian" lintian
    ;;

*)
    fail "unknown mode $mode"
    ;;
esac
