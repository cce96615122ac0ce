# make uninstall: removes every file the manifest of the last install lists,
# and the game's own folders when they are left empty. The manifest names
# the files without DESTDIR; give the same DESTDIR as to the install.
#   [DESTDIR=...] cmake -DMANIFEST=build/install_manifest.txt -P uninstall.cmake
cmake_policy(VERSION 3.25)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: nothing to remove: no install manifest ${MANIFEST}")
endif()
file(STRINGS "${MANIFEST}" files)
set(folders)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
  # The game's own folder, and a folder of its (share/potemaru/screenshots).
  cmake_path(GET file PARENT_PATH folder)
  cmake_path(GET folder PARENT_PATH above)
  cmake_path(GET folder FILENAME name)
  cmake_path(GET above FILENAME above_name)
  if(name STREQUAL "potemaru")
    list(APPEND folders "${folder}")
  elseif(above_name STREQUAL "potemaru")
    list(APPEND folders "${folder}" "${above}")
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)
# The deeper first, so that a folder is empty when its turn comes.
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  execute_process(COMMAND rmdir "${folder}" ERROR_QUIET)  # only when empty
endforeach()
