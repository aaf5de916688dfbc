# The newest entry of NEWS.md names the version being built and its release
# date. The manual pages and the source tarball's file times take the date
# from it, and a version bumped in project() without its entry stops the
# configure step: a release is one edit of project() plus its NEWS entry
# (and debian/changelog's entry, which a test holds to the same version and
# date).
#
# Sets TTYXLAT_RELEASE_YEAR, _MONTH, _DAY (numbers as written), the manual
# pages' date TTYXLAT_MAN_DATE ("December 15, 2026"), the Debian changelog's
# TTYXLAT_CHANGELOG_DATE ("Tue, 15 Dec 2026 00:00:00 +0000") and
# TTYXLAT_RELEASE_EPOCH, midnight UTC of that day in seconds since 1970.

set(TTYXLAT_NEWS_FILE "${PROJECT_SOURCE_DIR}/NEWS.md")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TTYXLAT_NEWS_FILE}")

set(TTYXLAT_NEWS_HEADING_REGEX "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")

file(STRINGS "${TTYXLAT_NEWS_FILE}" news_headings REGEX "^## ")
list(LENGTH news_headings news_heading_count)
if(news_heading_count EQUAL 0)
  message(FATAL_ERROR "NEWS.md has no entry: add \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" with what changed")
endif()
list(GET news_headings 0 newest_heading)
if(NOT newest_heading MATCHES "${TTYXLAT_NEWS_HEADING_REGEX}")
  message(FATAL_ERROR "NEWS.md: the newest heading \"${newest_heading}\" is not \"## VERSION (YYYY-MM-DD)\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS.md's newest entry is ${CMAKE_MATCH_1}, project() says ${PROJECT_VERSION}: "
                      "add the entry for ${PROJECT_VERSION} at the top of NEWS.md")
endif()
set(TTYXLAT_RELEASE_YEAR "${CMAKE_MATCH_2}")
set(TTYXLAT_RELEASE_MONTH "${CMAKE_MATCH_3}")
set(TTYXLAT_RELEASE_DAY "${CMAKE_MATCH_4}")

# "Tue, 15 Dec 2026 00:00:00 +0000" for a date written YYYY-MM-DD.
function(ttyxlat_rfc2822_date out year month day)
  math(EXPR month_number "${month}")
  math(EXPR day_number "${day}")
  if(month_number LESS 1 OR month_number GREATER 12 OR day_number LESS 1 OR day_number GREATER 31)
    message(FATAL_ERROR "not a date: ${year}-${month}-${day}")
  endif()
  # Sakamoto's day of the week, 0 for Sunday.
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month_number} - 1")
  list(GET month_offsets ${index} offset)
  set(y "${year}")
  if(month_number LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day_number}) % 7")
  set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
  set(month_abbreviations Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekday_names ${weekday} weekday_name)
  list(GET month_abbreviations ${index} month_name)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# "December 15, 2026", the form mdoc's .Dd takes.
function(ttyxlat_mdoc_date out year month day)
  set(month_names January February March April May June July August September October November December)
  math(EXPR index "${month} - 1")
  math(EXPR day_number "${day}")
  list(GET month_names ${index} month_name)
  set(${out} "${month_name} ${day_number}, ${year}" PARENT_SCOPE)
endfunction()

ttyxlat_mdoc_date(TTYXLAT_MAN_DATE ${TTYXLAT_RELEASE_YEAR} ${TTYXLAT_RELEASE_MONTH} ${TTYXLAT_RELEASE_DAY})
ttyxlat_rfc2822_date(TTYXLAT_CHANGELOG_DATE ${TTYXLAT_RELEASE_YEAR} ${TTYXLAT_RELEASE_MONTH} ${TTYXLAT_RELEASE_DAY})

# Seconds since 1970-01-01 at midnight UTC of the day (days from the civil
# date, counting years from March so the leap day comes last).
function(ttyxlat_epoch_seconds out year month day)
  math(EXPR m "${month}")
  math(EXPR d "${day}")
  set(y "${year}")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR year_of_era "${y} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${m} + 2) / 5 + ${d} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${out} "${seconds}" PARENT_SCOPE)
endfunction()

ttyxlat_epoch_seconds(TTYXLAT_RELEASE_EPOCH ${TTYXLAT_RELEASE_YEAR} ${TTYXLAT_RELEASE_MONTH} ${TTYXLAT_RELEASE_DAY})
