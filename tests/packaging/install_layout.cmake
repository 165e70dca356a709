# Installs the build in BUILD_DIR under a scratch prefix, PREFIX, and fails unless exactly the
# program, its manual page as it stands in the source, the guide, the undo file's format, the
# licence and the bash completion are there, in the build's installation directories (BINDIR,
# MANDIR, DOCDIR, and COMPLETIONSDIR, share/bash-completion/completions where bash-completion
# looks on Debian), and the program runs.
# Run as: cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DPREFIX=... -DBINDIR=... -DMANDIR=...
#               -DDOCDIR=... -DCOMPLETIONSDIR=... -P this file
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected ${BINDIR}/morvanel ${DOCDIR}/LICENSE ${DOCDIR}/README.md ${DOCDIR}/undo-file.md
             ${DOCDIR}/broken-notes-file.md ${DOCDIR}/list-file.md
             ${MANDIR}/man1/morvanel.1 ${COMPLETIONSDIR}/morvanel)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()
function(expect_as_in_source source copy)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/${source} ${PREFIX}/${copy}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${copy} is not ${source} as it stands")
  endif()
endfunction()
expect_as_in_source(man/morvanel.1 ${MANDIR}/man1/morvanel.1)
expect_as_in_source(README.md ${DOCDIR}/README.md)
expect_as_in_source(LICENSE ${DOCDIR}/LICENSE)
expect_as_in_source(doc/undo-file.md ${DOCDIR}/undo-file.md)
expect_as_in_source(doc/broken-notes-file.md ${DOCDIR}/broken-notes-file.md)
expect_as_in_source(doc/list-file.md ${DOCDIR}/list-file.md)
expect_as_in_source(completion/morvanel ${COMPLETIONSDIR}/morvanel)

execute_process(COMMAND ${PREFIX}/${BINDIR}/morvanel RESULT_VARIABLE result INPUT_FILE /dev/null
                OUTPUT_VARIABLE output)
string(FIND "${output}" "MORVANEL.EXE" banner)
if(NOT result EQUAL 1 OR banner EQUAL -1)
  message(FATAL_ERROR "the installed program, on an empty input, ended with ${result}:\n${output}")
endif()
file(REMOVE_RECURSE ${PREFIX})
