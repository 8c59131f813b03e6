# Writes build_version.h with the project's version and the git revision of
# the source tree, at every build; configure_file leaves the file alone (and
# nothing is recompiled) while neither changes. Without git, or where the
# sources are not a clone of their own (an unpacked archive, perhaps inside
# someone else's repository), the revision is left empty.
set(MARSHOOK_GIT_REVISION "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      set(MARSHOOK_GIT_REVISION "${revision}")
    endif()
  endif()
endif()
configure_file("${SOURCE_DIR}/src/cli/build_version.h.in" "${OUTPUT}" @ONLY)
