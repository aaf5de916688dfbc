# The source tarball: `cmake --build BUILD --target package_source` writes
# ttyxlat-VERSION.tar.gz, one folder ttyxlat-VERSION holding what a build and
# its tests need. What it takes is an allow-list of the top level: a folder
# listed goes whole (a file added to src/ or tests/ later is never left
# out), anything else at the top (build trees, .git, editor state, a new
# folder nobody listed) stays out. The top level is read when cpack runs
# (cmake/cpack_time.cmake), so an entry made after configuring is weighed too.
# Every file time in it is the release date of NEWS.md (or SOURCE_DATE_EPOCH
# when the environment sets it), so the same tree gives the same bytes.
set(CPACK_TTYXLAT_SOURCE_PACKAGE_CONTENTS
  .ci bench cmake completion debian doc examples fuzz man src tests tools
  AUTHORS CMakeLists.txt CMakePresets.json LICENSE NEWS.md README.md)
set(CPACK_TTYXLAT_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_TTYXLAT_SOURCE_DATE_EPOCH "${TTYXLAT_RELEASE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack_time.cmake")

set(CPACK_SOURCE_IGNORE_FILES
  # Left behind inside the listed folders by tools, never sources.
  "/__pycache__/" "\\.py[co]$" "~$" "\\.sw[a-p]$" "/\\.#" "/#[^/]*#$" "\\.orig$" "\\.rej$"
  # Left in debian/ by a package build in the tree.
  "/debian/\\.debhelper/" "/debian/ttyxlat/" "/debian/files$" "/debian/[^/]*\\.substvars$"
  "/debian/debhelper-build-stamp$")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}")
