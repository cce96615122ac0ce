# Runs at install time (install(CODE) in CMakeLists.txt), when the prefix is
# known: writes the launcher and the desktop entry, which name installed paths,
# and installs them. Set by the caller: POTEMARU_APP_ID, POTEMARU_SOURCE,
# POTEMARU_WORK and the install folders POTEMARU_BINDIR, POTEMARU_GAMEDIR,
# POTEMARU_MEDIADIR, POTEMARU_LOCALEDIR, POTEMARU_APPSDIR (each relative to the
# prefix or absolute).
cmake_policy(VERSION 3.25)

foreach(name BINDIR GAMEDIR MEDIADIR LOCALEDIR APPSDIR)
  cmake_path(ABSOLUTE_PATH POTEMARU_${name} BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
             OUTPUT_VARIABLE ${name})
endforeach()
if("${BINDIR}${GAMEDIR}${MEDIADIR}${LOCALEDIR}" MATCHES "\n")
  message(FATAL_ERROR "potemaru: the install paths must not contain a line break")
endif()

# The launcher quotes its paths in single quotes; a quote inside is closed,
# escaped and reopened.
string(REPLACE "'" "'\\''" GAME "${GAMEDIR}/potemaru")
string(REPLACE "'" "'\\''" MEDIA "${MEDIADIR}/media.pack")
string(REPLACE "'" "'\\''" LOCALE "${LOCALEDIR}")
# The desktop entry's Exec: one quoted argument, in which " ` $ \ are escaped
# with a backslash, which the entry's string rules then double; % is doubled.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\\\\\1" EXEC "${BINDIR}/potemaru")
string(REPLACE "%" "%%" EXEC "\"${EXEC}\"")

# A folder for each prefix, so installs to different prefixes do not meet.
string(MD5 key "${CMAKE_INSTALL_PREFIX}")
set(out "${POTEMARU_WORK}/${key}")
configure_file("${POTEMARU_SOURCE}/potemaru.sh.in" "${out}/potemaru" @ONLY)
configure_file("${POTEMARU_SOURCE}/${POTEMARU_APP_ID}.desktop.in" "${out}/${POTEMARU_APP_ID}.desktop" @ONLY)
file(INSTALL DESTINATION "${BINDIR}" TYPE PROGRAM FILES "${out}/potemaru")
file(INSTALL DESTINATION "${APPSDIR}" TYPE FILE FILES "${out}/${POTEMARU_APP_ID}.desktop")
