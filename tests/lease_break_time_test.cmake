# The lease-break time's save and restore on a file standing in for the setting: what restore
# leaves after each order of events, in a run of the tests that asks for the setting to be
# lowered, and in one that does not. SCRIPT is lease_break_time.cmake, DIR a scratch directory.
cmake_policy(SET CMP0054 NEW)
set(setting ${DIR}/setting)
set(saved ${DIR}/saved)
set(asking MORVANEL_TEST_LOWER_LEASE_BREAK_TIME)
function(run_script mode request)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${request} ${CMAKE_COMMAND} -DMODE=${mode}
                  -DFILE=${saved} -DLOWERED=1 -DSETTING=${setting} -P ${SCRIPT}
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${mode} failed")
  endif()
endfunction()
# asked or not, at save, then at restore: what restore must leave
foreach(case "asked;45;1;45" "asked;45;45;45" "asked;1;45;45" "asked;1;1;1" "asked;45;7;7"
             "unasked;45;1;1")
  list(GET case 0 kind)
  list(GET case 1 atSave)
  list(GET case 2 atRestore)
  list(GET case 3 expected)
  if(kind STREQUAL "asked")
    set(request ${asking}=1)
  else()
    set(request --unset=${asking})
  endif()
  file(REMOVE ${saved})
  file(WRITE ${setting} "${atSave}\n")
  run_script(save ${request})
  if(kind STREQUAL "unasked" AND EXISTS ${saved})
    message(FATAL_ERROR "saved without the request")
  endif()
  file(WRITE ${setting} "${atRestore}\n")
  run_script(restore ${request})
  file(READ ${setting} left)
  string(STRIP "${left}" left)
  if(NOT left STREQUAL expected)
    message(FATAL_ERROR
            "${kind}, saved at ${atSave}, found at ${atRestore}: left ${left}, not ${expected}")
  endif()
endforeach()
