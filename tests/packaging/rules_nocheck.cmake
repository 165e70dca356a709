# Fails unless debian/rules configures without the tests exactly when nocheck is among the
# build options or the build profiles, as make shows the configure step without running it.
# Run as: cmake -DSOURCE_DIR=... -P this file
cmake_policy(VERSION 3.25)
find_program(MAKE make REQUIRED)
# Each case: the build options | the build profiles | whether the tests are left out.
set(cases
    "||no"
    "nocheck||yes"
    "|nocheck|yes"
    "parallel=4 nocheck||yes"
    "|cross nocheck|yes"
    "nocheckx|nodoc|no"
    "parallel=4|noudeb|no")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 options)
  list(GET case 1 profiles)
  list(GET case 2 left_out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_OPTIONS=${options} DEB_BUILD_PROFILES=${profiles}
            ${MAKE} --no-print-directory -n -f debian/rules override_dh_auto_configure
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE step)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "debian/rules has no configure step")
  endif()
  string(FIND "${step}" "-DBUILD_TESTING=OFF" found)
  if(found EQUAL -1)
    set(found no)
  else()
    set(found yes)
  endif()
  if(NOT found STREQUAL left_out)
    message(FATAL_ERROR "options '${options}', profiles '${profiles}': tests left out: ${found}, "
                        "should be ${left_out}\n${step}")
  endif()
endforeach()
