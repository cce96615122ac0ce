# Run by CPack before it installs the .deb's files. The environment is all
# that CPack's install shares with this script: it tells the install rules
# (CMakeLists.txt) to lay the files out as Debian does, the launcher in
# /usr/games and lintian's overrides beside it.
set(ENV{POTEMARU_DEB_LAYOUT} 1)
