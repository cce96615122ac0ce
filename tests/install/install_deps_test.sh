#!/bin/sh
# scripts/install-deps against stand-ins for dpkg-query, apt-get, id and sudo
# on a PATH of their own: which packages it asks for in which set, and what it
# does as root, through sudo, with a sudo that fails, with none, and with
# POTEMARU_NO_INSTALL=1. Nothing is installed.
#
#   install_deps_test.sh SCRIPT
set -eu

script=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/potemaru-deps-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
bin=$tmp/bin
mkdir "$bin" "$tmp/t"
for tool in sed tr cat mktemp rm env grep; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done

fail() {
    echo "FAIL: $case_name: $*" >&2
    exit 1
}

# Every package is installed but those named in $tmp/missing.
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
status=0
for p; do
    case $p in -*) continue ;; esac
    if grep -qx "$p" "$STUB/missing"; then
        echo "dpkg-query: no packages found matching $p" >&2
        status=1
    else
        echo "$p:install ok installed"
    fi
done
exit $status
EOF
# Notes each call; chatters as apt does; fails to install when told.
cat >"$bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get[${DEBIAN_FRONTEND-}] $*" >>"$STUB/calls"
echo "Reading package lists..."
if [ "$1" = install ] && [ -e "$STUB/apt-fails" ]; then
    echo "E: Unable to locate package nonesuch" >&2
    exit 100
fi
EOF
cat >"$bin/id" <<'EOF'
#!/bin/sh
echo "$STUB_UID"
EOF
chmod +x "$bin/dpkg-query" "$bin/apt-get" "$bin/id"

# sudo none|fails|works
sudo_is() {
    rm -f "$bin/sudo"
    # shellcheck disable=SC2016 # the stand-in's own variables
    case $1 in
    none) return ;;
    fails) printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$bin/sudo" ;;
    works) printf '#!/bin/sh\necho "sudo $*" >>"$STUB/calls"\n[ "$*" = "-n true" ] || exec "$@"\n' >"$bin/sudo" ;;
    esac
    chmod +x "$bin/sudo"
}

# run NAME UID "MISSING..." SET [VAR=VALUE]: the script with the set, stdin
# no terminal; its status in $status, its output in $tmp/out and $tmp/err.
# shellcheck disable=SC2086 # the lists and the set are split into words
run() {
    case_name=$1
    printf '%s\n' $3 >"$tmp/missing"
    : >"$tmp/calls"
    status=0
    env -i PATH="$bin" STUB="$tmp" STUB_UID="$2" TMPDIR="$tmp/t" ${5-} \
        /bin/sh "$script" $4 >"$tmp/out" 2>"$tmp/err" </dev/null || status=$?
    [ -z "$(ls "$tmp/t")" ] || fail "left behind: $(ls "$tmp/t")"
}

expect_status() {
    [ "$status" = "$1" ] || fail "status $status, not $1: $(cat "$tmp/err")"
}

# expect FILE TEXT: the file holds exactly the text (lines as given).
expect() {
    printf '%s' "$2" | diff -u - "$tmp/$1" >&2 || fail "$1 differs"
}

expect_lines() {
    [ "$(wc -l <"$tmp/$1")" = "$2" ] || fail "$1 is not $2 line(s): $(cat "$tmp/$1")"
}

sudo_is none
run "all there" 0 "" all
expect_status 0
expect out ""
expect err ""
expect calls ""

# Each set asks for its own packages and those of the sets below it only.
run "root, game" 0 "libsdl2-dev strace emscripten" game
expect_status 0
expect out ""
expect_lines err 1
grep -q "^install-deps: installing for the game: libsdl2-dev$" "$tmp/err" || fail "the line: $(cat "$tmp/err")"
expect calls "apt-get[noninteractive] update -qq
apt-get[noninteractive] install -y -qq --no-install-recommends libsdl2-dev
"
run "root, test" 0 "libsdl2-dev strace emscripten clang" test
expect_status 0
expect calls "apt-get[noninteractive] update -qq
apt-get[noninteractive] install -y -qq --no-install-recommends libsdl2-dev strace
"
run "root, all" 0 "libsdl2-dev strace emscripten clang" all
expect_status 0
grep -q "install .* libsdl2-dev strace emscripten .*clang$" "$tmp/calls" || fail "the install: $(cat "$tmp/calls")"
run "default set" 0 "strace" ""
expect_status 0
expect calls ""

# A failing install shows apt's output, then one line of ours.
touch "$tmp/apt-fails"
run "apt fails" 0 "libsdl2-dev" game
expect_status 1
grep -q "^E: Unable to locate package nonesuch$" "$tmp/err" || fail "apt's output is not shown: $(cat "$tmp/err")"
[ "$(tail -n 1 "$tmp/err")" = "install-deps: apt-get could not install libsdl2-dev (its output above)" ] ||
    fail "the last line: $(cat "$tmp/err")"
rm "$tmp/apt-fails"

# Neither root nor a sudo that works: the line to run, one line why, no apt.
for how in none fails; do
    sudo_is $how
    run "no root, sudo $how" 1000 "libsdl2-dev gettext" test
    expect_status 1
    expect out "apt-get install --no-install-recommends libsdl2-dev gettext
"
    expect_lines err 1
    grep -q "^install-deps: packages for the tests are missing, .* root" "$tmp/err" ||
        fail "the line: $(cat "$tmp/err")"
    if grep -q apt-get "$tmp/calls"; then fail "apt-get ran"; fi
done

sudo_is works
run "no root, sudo works" 1000 "gettext" game
expect_status 0
expect calls "sudo -n true
sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get[noninteractive] update -qq
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gettext
apt-get[noninteractive] install -y -qq --no-install-recommends gettext
"

# POTEMARU_NO_INSTALL=1: one line when something is missing, else nothing.
sudo_is none
run "no install, missing" 1000 "gettext" game POTEMARU_NO_INSTALL=1
expect_status 0
expect out ""
expect err "install-deps: missing for the game, not installed (POTEMARU_NO_INSTALL=1): gettext
"
expect calls ""
run "no install, all there" 0 "" all POTEMARU_NO_INSTALL=1
expect_status 0
expect err ""

run "unknown set" 0 "" everything
expect_status 2
expect_lines err 1

# No Debian: one line; POTEMARU_NO_INSTALL=1 goes on.
rm "$bin/dpkg-query"
run "no dpkg-query" 0 "" game
expect_status 1
expect_lines err 1
run "no dpkg-query, no install" 0 "" game POTEMARU_NO_INSTALL=1
expect_status 0
