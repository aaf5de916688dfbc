# Installs the build into a scratch prefix inside the build tree and checks
# what lands where: the program in bin, the bash completion in
# share/bash-completion/completions, LICENSE and NEWS.md in share/doc/ttyxlat,
# the pages in share/man, the example maps
# in share/ttyxlat/examples, and nothing at all under etc.
# The pages name the configuration directory the program was built with.
#   cmake -D BUILD_DIR=... -D PREFIX=... -D CONFIG_DIR=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  bin/ttyxlat
  share/bash-completion/completions/ttyxlat
  share/doc/ttyxlat/LICENSE
  share/doc/ttyxlat/NEWS.md
  share/man/man1/ttyxlat.1
  share/man/man5/ttyxlat.map.5
  share/ttyxlat/examples/latin1-ascii.map
  share/ttyxlat/examples/latin1-deadkeys.map
  share/ttyxlat/examples/passthrough.map
  share/ttyxlat/examples/trivial.map)
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()
execute_process(COMMAND "${PREFIX}/bin/ttyxlat" -h RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "the installed program does not run: ${result}")
endif()
foreach(page share/man/man1/ttyxlat.1 share/man/man5/ttyxlat.map.5)
  file(READ "${PREFIX}/${page}" text)
  string(FIND "${text}" "${CONFIG_DIR}/default" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${page} does not name ${CONFIG_DIR}/default")
  endif()
endforeach()
# The completion offers the map files of the configuration directory.
file(READ "${PREFIX}/share/bash-completion/completions/ttyxlat" text)
string(FIND "${text}" "'${CONFIG_DIR}'" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the bash completion does not name ${CONFIG_DIR}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
