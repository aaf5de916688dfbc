# The Debian package (the "package" preset: TTYXLAT_DEBIAN_PACKAGE on, prefix
# /usr, `cpack -G DEB`). Debian wants the manual pages compressed and, in the
# documentation directory, a machine-readable copyright file and the
# changelog: both are made here from LICENSE and NEWS.md, so neither is
# written twice. A plain install keeps the pages as they are and installs
# LICENSE and NEWS.md themselves.
option(TTYXLAT_DEBIAN_PACKAGE "Lay the installed files out as the Debian package has them" OFF)
set(TTYXLAT_PACKAGE_MAINTAINER "The ttyxlat authors <ttyxlat@example.org>"
    CACHE STRING "Maintainer of the Debian package and signer of its changelog entries")

if(TTYXLAT_DEBIAN_PACKAGE)
  find_program(TTYXLAT_GZIP gzip REQUIRED)
endif()

# Installs a generated file into destination; compressed in the Debian
# layout. gzip -n keeps name and time out of the archive (reproducible), and
# the touch gives the archive a newer time than its source for the build tool.
function(ttyxlat_install_compressible file destination)
  if(NOT TTYXLAT_DEBIAN_PACKAGE)
    install(FILES "${file}" DESTINATION "${destination}")
    return()
  endif()
  get_filename_component(name "${file}" NAME)
  add_custom_command(OUTPUT "${file}.gz"
                     COMMAND "${TTYXLAT_GZIP}" -9nkf "${file}"
                     COMMAND "${CMAKE_COMMAND}" -E touch "${file}.gz"
                     DEPENDS "${file}" VERBATIM)
  add_custom_target("gzip_${name}" ALL DEPENDS "${file}.gz")
  install(FILES "${file}.gz" DESTINATION "${destination}")
endfunction()

# Writes only when the text differs, so what is built from it is not rebuilt.
function(ttyxlat_write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old_text)
    if(old_text STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

# The Debian changelog of a native package: one entry per NEWS.md section,
# its text indented as the format wants ("- " items become "* " items).
function(ttyxlat_debian_changelog out)
  file(READ "${TTYXLAT_NEWS_FILE}" news)
  string(FIND "${news}" "\n## " start)
  string(SUBSTRING "${news}" ${start} -1 rest)
  set(changelog "")
  while(NOT rest STREQUAL "")
    string(SUBSTRING "${rest}" 1 -1 rest)  # the newline before "## "
    string(FIND "${rest}" "\n## " next)
    if(next EQUAL -1)
      set(entry "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${next} entry)
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    string(FIND "${entry}" "\n" end_of_heading)
    string(SUBSTRING "${entry}" 0 ${end_of_heading} heading)
    string(SUBSTRING "${entry}" ${end_of_heading} -1 body)
    if(NOT heading MATCHES "${TTYXLAT_NEWS_HEADING_REGEX}")
      message(FATAL_ERROR "NEWS.md: the heading \"${heading}\" is not \"## VERSION (YYYY-MM-DD)\"")
    endif()
    set(version "${CMAKE_MATCH_1}")
    ttyxlat_rfc2822_date(date "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}")
    string(REGEX REPLACE "\n  " "\n    " body "${body}")
    string(REGEX REPLACE "\n- " "\n  * " body "${body}")
    string(REGEX REPLACE "\n([^ \n])" "\n  \\1" body "${body}")
    string(REGEX REPLACE "^\n+" "" body "${body}")
    string(REGEX REPLACE "\n+$" "" body "${body}")
    string(APPEND changelog "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n${body}\n\n"
                            " -- ${TTYXLAT_PACKAGE_MAINTAINER}  ${date}\n\n")
  endwhile()
  string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
  ttyxlat_write_if_changed("${out}" "${changelog}")
endfunction()

# The copyright file in Debian's machine-readable format, from LICENSE.
function(ttyxlat_debian_copyright out)
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
  if(NOT license MATCHES "Copyright \\(c\\) ([0-9, -]+) ([^\n]+)\n\n(.*)$")
    message(FATAL_ERROR "LICENSE: no \"Copyright (c) YEAR HOLDER\" line followed by the licence text")
  endif()
  set(copyright "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  set(text "${CMAKE_MATCH_3}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  string(CONCAT dep5
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "Upstream-Contact: ${TTYXLAT_PACKAGE_MAINTAINER}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${copyright}\n"
    "License: Expat\n"
    " ${text}\n")
  ttyxlat_write_if_changed("${out}" "${dep5}")
endfunction()

set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
if(TTYXLAT_DEBIAN_PACKAGE)
  ttyxlat_debian_copyright("${PROJECT_BINARY_DIR}/debian/copyright")
  ttyxlat_debian_changelog("${PROJECT_BINARY_DIR}/debian/changelog")
  install(FILES "${PROJECT_BINARY_DIR}/debian/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  ttyxlat_install_compressible("${PROJECT_BINARY_DIR}/debian/changelog" "${CMAKE_INSTALL_DOCDIR}")
else()
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/NEWS.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

# ---- the package's control fields; `cmake --build BUILD --target package`
# makes the .deb in this layout.
if(TTYXLAT_DEBIAN_PACKAGE)
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TTYXLAT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian strips what it ships; the debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
find_program(TTYXLAT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TTYXLAT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()
