# Read by cpack once per package it makes, after configuring.

if(NOT CPACK_INSTALLED_DIRECTORIES)
  # A binary archive of the install tree (the package target): as configured.
  return()
endif()

# cpack stamps the archive's entries and its gzip header with this time
# rather than the files' own and the clock's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TTYXLAT_SOURCE_DATE_EPOCH}")
endif()

# The source tarball: its files sit at the top of its folder, not under the
# binary package's prefix, and every top-level entry not on the allow-list
# is left out as the tree stands now.
set(CPACK_PACKAGING_INSTALL_PREFIX "/")

# A name as a regular expression that matches it alone.
function(ttyxlat_regex_escape out text)
  string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" escaped "${text}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

file(GLOB top_level_entries LIST_DIRECTORIES true RELATIVE "${CPACK_TTYXLAT_SOURCE_DIR}"
     "${CPACK_TTYXLAT_SOURCE_DIR}/*")
ttyxlat_regex_escape(escaped_source_dir "${CPACK_TTYXLAT_SOURCE_DIR}")
foreach(entry IN LISTS top_level_entries)
  list(FIND CPACK_TTYXLAT_SOURCE_PACKAGE_CONTENTS "${entry}" listed)  # cpack runs without IN_LIST
  if(listed EQUAL -1)
    ttyxlat_regex_escape(escaped_entry "${entry}")
    list(APPEND CPACK_IGNORE_FILES "^${escaped_source_dir}/${escaped_entry}(/|$)")
  endif()
endforeach()
