# Configures the project afresh in BINARY_DIR as a packager does without the tests, with CMake
# forbidden to find GoogleTest (and GMock with it) or pkg-config (and so libvterm and
# bash-completion's directory, the completion going under the data directory then), and with
# installation directories of its own. Fails when a test library is looked for, when the
# benchmark is built without being asked for, when the compiler is not given -Wall -Wextra or
# is given -Werror unasked, or when an installation destination is not the one given.
# Run as: cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... -DCOMPILER=... -P this file
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${COMPILER} -DBUILD_TESTING=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
          -DCMAKE_INSTALL_BINDIR=programs -DCMAKE_INSTALL_MANDIR=manuals
          -DCMAKE_INSTALL_DOCDIR=guide -DCMAKE_INSTALL_DATADIR=data
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build without the tests does not configure:\n${output}")
endif()
if(EXISTS ${BINARY_DIR}/bench)
  message(FATAL_ERROR "the benchmark is built without being asked for")
endif()

file(READ ${BINARY_DIR}/compile_commands.json commands)
if(NOT commands MATCHES " -Wall -Wextra ")
  message(FATAL_ERROR "the compiler is not given -Wall -Wextra")
endif()
if(commands MATCHES " -Werror[ \"]")
  message(FATAL_ERROR "warnings are errors in a build that did not ask for it")
endif()

file(GLOB_RECURSE install_scripts ${BINARY_DIR}/cmake_install.cmake)
set(rules "")
foreach(script IN LISTS install_scripts)
  file(READ ${script} text)
  string(APPEND rules "${text}")
endforeach()
foreach(destination IN ITEMS "/programs\" TYPE EXECUTABLE" "/manuals/man1\" TYPE FILE"
                              "/guide\" TYPE FILE"
                              "/data/bash-completion/completions\" TYPE FILE")
  string(FIND "${rules}" "${destination}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "no installation to ${destination}")
  endif()
endforeach()
file(REMOVE_RECURSE ${BINARY_DIR})
