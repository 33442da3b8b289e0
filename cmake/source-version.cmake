# Writes OUTPUT, the header that tells the host programs which sources they were built from: the
# project VERSION and, in a git checkout, the commit (and whether the tree had changes). Run at
# every build, since the commit changes without a new configure; OUTPUT is rewritten only when
# its content changes, so that nothing is rebuilt needlessly.
#   -DSOURCE_DIR= -DVERSION= -DOUTPUT=
set(commit "")
find_program(git_program git)
if(git_program AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND NOT changes STREQUAL "")
      string(APPEND commit ", modified")
    endif()
  else()
    set(commit "")
  endif()
endif()
file(WRITE ${OUTPUT}.new
  "// Generated at build time by cmake/source-version.cmake.\n"
  "#pragma once\n"
  "#define TAVRINE_VERSION \"${VERSION}\"\n"
  "#define TAVRINE_SOURCE_COMMIT \"${commit}\"\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
