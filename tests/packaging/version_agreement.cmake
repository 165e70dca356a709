# Fails unless the Debian changelog's newest entry and the manual page carry the project's
# version, VERSION (from project()), the one place it is given.
# Run as: cmake -DVERSION=... -DSOURCE_DIR=... -P this file
cmake_policy(VERSION 3.25)
file(STRINGS ${SOURCE_DIR}/debian/changelog changelog_top LIMIT_COUNT 1)
string(REGEX MATCH "^morvanel \\(([^)]*)\\)" ignored "${changelog_top}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog says '${CMAKE_MATCH_1}', the project ${VERSION}")
endif()

file(STRINGS ${SOURCE_DIR}/man/morvanel.1 title_line REGEX "^\\.TH ")
string(REGEX MATCH "\"morvanel ([^\"]*)\"" ignored "${title_line}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "man/morvanel.1 says '${CMAKE_MATCH_1}', the project ${VERSION}")
endif()
