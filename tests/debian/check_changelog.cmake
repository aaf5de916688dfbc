# The newest entry of debian/changelog is the version of project() (a
# packager's revision after a dash allowed); the upstream entry, the version
# itself, is dated as NEWS.md's entry, so the package's SOURCE_DATE_EPOCH is
# the release date; and it is signed by the Maintainer of debian/control,
# the one place where a packager names themself.
#   cmake -D SOURCE_DIR=... -D VERSION=... -D DATE=... -P check_changelog.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${SOURCE_DIR}/debian/changelog" lines)
list(GET lines 0 heading)
if(NOT heading MATCHES "^ttyxlat \\(([^)]+)\\) [a-z-]+; urgency=[a-z]+$")
  message(FATAL_ERROR "debian/changelog: the first line \"${heading}\" is no entry heading")
endif()
set(entry_version "${CMAKE_MATCH_1}")
if(NOT entry_version STREQUAL VERSION AND NOT entry_version MATCHES "^${VERSION}-[^-]+$")
  message(FATAL_ERROR "debian/changelog's newest entry is ${entry_version}, project() says ${VERSION}: "
                      "add its entry at the top of debian/changelog (dch -v ${VERSION})")
endif()
foreach(line IN LISTS lines)
  if(line MATCHES "^ -- (.+ <[^>]+>)  (.+)$")
    set(signer "${CMAKE_MATCH_1}")
    set(entry_date "${CMAKE_MATCH_2}")
    break()
  endif()
endforeach()
if(NOT DEFINED signer)
  message(FATAL_ERROR "debian/changelog: no \" -- NAME <ADDRESS>  DATE\" line")
endif()
string(SUBSTRING "${DATE}" 0 16 release_day)  # "Tue, 15 Dec 2026"
if(entry_version STREQUAL VERSION AND NOT entry_date MATCHES "^${release_day} ")
  message(FATAL_ERROR "debian/changelog's entry for ${VERSION} is dated ${entry_date}; "
                      "NEWS.md's says ${release_day}")
endif()
file(STRINGS "${SOURCE_DIR}/debian/control" maintainer REGEX "^Maintainer: ")
string(REGEX REPLACE "^Maintainer: " "" maintainer "${maintainer}")
if(NOT signer STREQUAL maintainer)
  message(FATAL_ERROR "debian/changelog's newest entry is signed \"${signer}\", "
                      "debian/control's Maintainer is \"${maintainer}\"")
endif()
