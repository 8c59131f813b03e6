# What `cmake --install build [--prefix P]` puts where. Everything lands
# relative to the prefix, and the programs find their data from where they
# are (bin/../share/marshook), so an installed copy can be moved.
#
#   bin/                                  the programs
#   share/marshook/                       the demonstration's eleven files
#   share/man/man1/                       a page per program, from its --help
#   share/applications/marshook.desktop   the desktop entry
#   share/icons/hicolor/NxN/apps/         the icon (packaging/icons.sh)
#   share/doc/marshook/                   README, licence, copyright, changelog,
#                                         examples/: the importer's sample meshes
include(GNUInstallDirs)

set(MARSHOOK_MAINTAINER "The marshook developers <marshook@example.org>" CACHE STRING
  "Maintainer of the Debian package and contact in its copyright file: Name <address>")

# The programs look for their data at ../share/marshook beside themselves;
# another layout would install data that no program finds.
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(WARNING "CMAKE_INSTALL_BINDIR is ${CMAKE_INSTALL_BINDIR} and CMAKE_INSTALL_DATADIR "
    "${CMAKE_INSTALL_DATADIR}: the installed programs look for their data in ../share/marshook")
endif()

set(MARSHOOK_PROGRAMS)
foreach(program marshook marshook-record marshook-bench marshook-gendata marshook-import)
  if(TARGET ${program})
    list(APPEND MARSHOOK_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${MARSHOOK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# For packaging/check-package: which programs this configuration installs.
list(JOIN MARSHOOK_PROGRAMS "\n" marshook_program_lines)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/installed-programs CONTENT "${marshook_program_lines}\n" @ONLY)

# The eleven files the demonstration loads, and nothing else that may lie in
# data/.
install(FILES
  data/m.3d1 data/a.3d1 data/r.3d1 data/s.3d1 data/h.3d1 data/o.3d1 data/k.3d1
  data/tour.3d1 data/gray256.pal data/blueg.pal data/bluep.pal
  DESTINATION ${CMAKE_INSTALL_DATADIR}/marshook)

install(FILES packaging/marshook.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
  FILES_MATCHING PATTERN "marshook.png")

# Documentation. The copyright file is the licence in Debian's
# machine-readable form, made from LICENSE so that there is one text; the
# changelog and the man pages are compressed as Debian wants them (-n: no
# name or time stamp, so that two builds give the same bytes).
set(MARSHOOK_DOC_BUILD ${PROJECT_BINARY_DIR}/doc)
file(READ LICENSE marshook_licence)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" marshook_licence "${marshook_licence}")
string(REGEX REPLACE "\n$" "" marshook_licence "${marshook_licence}")
string(REGEX REPLACE "\n\n" "\n.\n" marshook_licence "${marshook_licence}")
string(REGEX REPLACE "\n" "\n " marshook_licence "${marshook_licence}")
configure_file(packaging/copyright.in ${MARSHOOK_DOC_BUILD}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE packaging/changelog)

find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${MARSHOOK_DOC_BUILD}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${MARSHOOK_DOC_BUILD}/changelog
  COMMAND ${GZIP_PROGRAM} -9nf ${MARSHOOK_DOC_BUILD}/changelog
  DEPENDS packaging/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)

install(FILES README.md LICENSE ${MARSHOOK_DOC_BUILD}/copyright ${MARSHOOK_DOC_BUILD}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links point.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.png")
# Meshes of our own to try the importer on, where Debian keeps examples.
install(DIRECTORY samples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Man pages: help2man runs each program's --help at build time (options,
# keys, exit statuses); the parts that --help does not say (files, the
# data folder's order, examples) come from
# packaging/man/PROGRAM.h2m (with its NAME line), and a SEE ALSO naming the others is made here.
# The version is given rather than asked for, so that the page does not
# carry the git revision and two builds of one version give the same page.
set(MARSHOOK_MAN_OUTPUTS)
find_program(HELP2MAN_PROGRAM help2man)
if(NOT HELP2MAN_PROGRAM)
  message(WARNING "help2man not found (apt-get install help2man): no man pages")
else()
  set(MARSHOOK_MAN_BUILD ${PROJECT_BINARY_DIR}/man)
  # The pages are dated by the changelog's latest entry, not by the day of
  # the build (help2man honours SOURCE_DATE_EPOCH).
  file(STRINGS packaging/changelog marshook_signoff REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^.*>  " "" marshook_release_date "${marshook_signoff}")
  execute_process(COMMAND date -u -d "${marshook_release_date}" +%s
    OUTPUT_VARIABLE marshook_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_status)
  if(NOT date_status EQUAL 0)
    message(FATAL_ERROR "packaging/changelog: cannot read the date of its latest entry: ${marshook_release_date}")
  endif()
  foreach(program ${MARSHOOK_PROGRAMS})
    set(see_also)
    foreach(other ${MARSHOOK_PROGRAMS})
      if(NOT other STREQUAL program)
        list(APPEND see_also "\\fB${other}\\fR(1)")
      endif()
    endforeach()
    list(JOIN see_also ",\n" see_also)
    file(CONFIGURE OUTPUT ${MARSHOOK_MAN_BUILD}/${program}-see-also.h2m
      CONTENT "[SEE ALSO]\n${see_also}\n" @ONLY)

    set(include ${PROJECT_SOURCE_DIR}/packaging/man/${program}.h2m)
    if(NOT EXISTS ${include})
      message(FATAL_ERROR "${include}: missing; every installed program needs one (its NAME line at least)")
    endif()
    # help2man runs this in place of the program: the program's own text,
    # in the forms help2man reads (packaging/man/help-for-man).
    file(GENERATE OUTPUT ${MARSHOOK_MAN_BUILD}/${program}-help
      CONTENT "#!/bin/sh\nexec '${PROJECT_SOURCE_DIR}/packaging/man/help-for-man' '$<TARGET_FILE:${program}>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(shared_includes)
    if(program MATCHES "^marshook(-record|-bench)?$")
      list(APPEND shared_includes --include=${PROJECT_SOURCE_DIR}/packaging/man/data-folder.h2m)
    endif()
    add_custom_command(OUTPUT ${MARSHOOK_MAN_BUILD}/${program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${marshook_release_epoch}
        ${HELP2MAN_PROGRAM} --no-info --section=1
        "--version-string=${program} (marshook) ${PROJECT_VERSION}"
        --include=${include} ${shared_includes}
        --include=${PROJECT_SOURCE_DIR}/packaging/man/common.h2m
        --include=${MARSHOOK_MAN_BUILD}/${program}-see-also.h2m
        --output=${MARSHOOK_MAN_BUILD}/${program}.1
        ${MARSHOOK_MAN_BUILD}/${program}-help
      COMMAND ${GZIP_PROGRAM} -9nf ${MARSHOOK_MAN_BUILD}/${program}.1
      DEPENDS ${program} ${include} packaging/man/common.h2m packaging/man/data-folder.h2m
        packaging/man/help-for-man ${MARSHOOK_MAN_BUILD}/${program}-help
        ${MARSHOOK_MAN_BUILD}/${program}-see-also.h2m
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND MARSHOOK_MAN_OUTPUTS ${MARSHOOK_MAN_BUILD}/${program}.1.gz)
  endforeach()
  install(FILES ${MARSHOOK_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

add_custom_target(marshook_install_files ALL DEPENDS ${MARSHOOK_DOC_BUILD}/changelog.gz ${MARSHOOK_MAN_OUTPUTS})

if(MARSHOOK_TESTS)
  add_test(NAME packaging.help_for_man COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/help_for_man_test.sh)
endif()
