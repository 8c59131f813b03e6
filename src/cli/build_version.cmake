# Writes build_version.h with the project's version and the git revision of
# the source tree, at every build; configure_file leaves the file alone (and
# nothing is recompiled) while neither changes. Without git, or outside a
# clone, the revision is left empty.
set(MARSHOOK_GIT_REVISION "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                  OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    set(MARSHOOK_GIT_REVISION "${revision}")
  endif()
endif()
configure_file("${SOURCE_DIR}/src/cli/build_version.h.in" "${OUTPUT}" @ONLY)
