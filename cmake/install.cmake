# What `cmake --install build [--prefix P]` puts where. Everything lands
# relative to the prefix, and the programs find their data from where they
# are (bin/../share/marshook), so an installed copy can be moved. Two
# components, one Debian package each (cmake/package.cmake):
#
# player (the package marshook):
#   bin/marshook                          the player and viewer
#   share/marshook/                       the demonstration's eleven files
#   share/applications/ID.desktop         the menu entry: the demo
#   share/applications/ID.viewer.desktop  opens a .3d1 from the file manager
#   share/mime/packages/marshook.xml      the .3d1 type
#   share/metainfo/ID.metainfo.xml        for software centres (AppStream)
#   share/icons/hicolor/NxN/apps/         the icon (packaging/icons.sh)
#   share/doc/marshook/                   README, copyright, changelog, the
#                                         README's pictures
# tools (the package marshook-tools):
#   bin/marshook-record, -bench, -gendata, -import
#   libexec/marshook/marshook-read-mesh   the importer's mesh reader, run by
#                                         the importer alone
#   share/thumbnailers/marshook.thumbnailer  .3d1 thumbnails by the recorder
#   share/doc/marshook-tools/             copyright, changelog, examples/:
#                                         the importer's sample meshes
# and a man page per program in share/man/man1, with its program.
include(GNUInstallDirs)

set(MARSHOOK_MAINTAINER "The marshook developers <marshook@example.org>" CACHE STRING
  "Maintainer of the Debian package and contact in its copyright file: Name <address>")
set(MARSHOOK_HOMEPAGE "" CACHE STRING
  "The project's web address, if it has one: the package's Homepage field, and the AppStream page's addresses and screenshots (HOMEPAGE/docs/*.png)")
set(MARSHOOK_VCS_BROWSER "" CACHE STRING "Where the sources can be browsed, for the AppStream page (default: the home page)")
# The reverse-DNS name of the desktop entries and the AppStream page.
set(MARSHOOK_APP_ID org.example.marshook)
set(MARSHOOK_TOOLS_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/marshook-tools)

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
function(marshook_component_of program out)
  if(program STREQUAL "marshook")
    set(${out} player PARENT_SCOPE)
  else()
    set(${out} tools PARENT_SCOPE)
  endif()
endfunction()
find_program(MARSHOOK_OBJCOPY NAMES objcopy)
function(marshook_install_program program folder component)
  install(TARGETS ${program} RUNTIME DESTINATION ${folder} COMPONENT ${component})
  # Stripped, as in a package, without the compiler's name and version
  # either (Debian's own strip does the same).
  if(MARSHOOK_OBJCOPY)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${MARSHOOK_OBJCOPY}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
  endif()
endfunction()
foreach(program ${MARSHOOK_PROGRAMS})
  marshook_component_of(${program} component)
  marshook_install_program(${program} ${CMAKE_INSTALL_BINDIR} ${component})
endforeach()
# Where the importer looks for it (src/import/CMakeLists.txt).
if(TARGET marshook-read-mesh)
  marshook_install_program(marshook-read-mesh ${CMAKE_INSTALL_LIBEXECDIR}/marshook tools)
endif()
# For packaging/check-package: which programs this configuration installs.
list(JOIN MARSHOOK_PROGRAMS "\n" marshook_program_lines)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/installed-programs CONTENT "${marshook_program_lines}\n" @ONLY)

# The eleven files the demonstration loads, and nothing else that may lie in
# data/.
install(FILES
  data/m.3d1 data/a.3d1 data/r.3d1 data/s.3d1 data/h.3d1 data/o.3d1 data/k.3d1
  data/tour.3d1 data/gray256.pal data/blueg.pal data/bluep.pal
  DESTINATION ${CMAKE_INSTALL_DATADIR}/marshook COMPONENT player)

# The desktop: the menu's entry plays the demo; a second one, hidden from the
# menu, is what a file manager runs on a .3d1 (an action of the first
# could not be the default for the type). The thumbnailer goes with the
# recorder that draws it.
install(FILES packaging/desktop/${MARSHOOK_APP_ID}.desktop packaging/desktop/${MARSHOOK_APP_ID}.viewer.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT player)
install(FILES packaging/desktop/marshook.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT player)
install(DIRECTORY packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT player
  FILES_MATCHING PATTERN "marshook.png")
if(TARGET marshook-record)
  install(FILES packaging/desktop/marshook.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers
    COMPONENT tools)
endif()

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

# The README is compressed like the changelog, as Debian wants every
# document past a few kilobytes.
add_custom_command(OUTPUT ${MARSHOOK_DOC_BUILD}/README.md.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${MARSHOOK_DOC_BUILD}/README.md
  COMMAND ${GZIP_PROGRAM} -9nf ${MARSHOOK_DOC_BUILD}/README.md
  DEPENDS README.md
  COMMENT "Compressing the README"
  VERBATIM)

# The copyright file holds the licence; no second copy beside it.
install(FILES ${MARSHOOK_DOC_BUILD}/README.md.gz ${MARSHOOK_DOC_BUILD}/copyright ${MARSHOOK_DOC_BUILD}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT player)
# The README's pictures, where its links point.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT player FILES_MATCHING PATTERN "*.png")
install(FILES ${MARSHOOK_DOC_BUILD}/copyright ${MARSHOOK_DOC_BUILD}/changelog.gz
  DESTINATION ${MARSHOOK_TOOLS_DOCDIR} COMPONENT tools)
# Meshes of our own to try the importer on, where Debian keeps examples.
install(DIRECTORY samples/ DESTINATION ${MARSHOOK_TOOLS_DOCDIR}/examples COMPONENT tools)

# The release's date, the changelog's latest entry: the man pages are dated
# by it (help2man honours SOURCE_DATE_EPOCH), the AppStream release, and the
# package's file times, not by the day of the build.
file(STRINGS packaging/changelog marshook_signoff REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^.*>  " "" marshook_release_date "${marshook_signoff}")
execute_process(COMMAND date -u -d "${marshook_release_date}" +%s
  OUTPUT_VARIABLE marshook_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "packaging/changelog: cannot read the date of its latest entry: ${marshook_release_date}")
endif()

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
  foreach(program ${MARSHOOK_PROGRAMS})
    marshook_component_of(${program} component)
    install(FILES ${MARSHOOK_MAN_BUILD}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
endif()

# The AppStream page: the release from the version and the changelog's
# date; addresses and screenshots only where the project has a home (a
# screenshot must be a web address).
execute_process(COMMAND date -u -d "${marshook_release_date}" +%Y-%m-%d
  OUTPUT_VARIABLE MARSHOOK_RELEASE_DAY OUTPUT_STRIP_TRAILING_WHITESPACE)
set(MARSHOOK_METAINFO_ADDRESSES "")
if(MARSHOOK_HOMEPAGE)
  set(browser "${MARSHOOK_VCS_BROWSER}")
  if(NOT browser)
    set(browser "${MARSHOOK_HOMEPAGE}")
  endif()
  string(APPEND MARSHOOK_METAINFO_ADDRESSES
    "  <url type=\"homepage\">${MARSHOOK_HOMEPAGE}</url>\n"
    "  <url type=\"vcs-browser\">${browser}</url>\n"
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The ring shaded per pixel pair, the demonstration's third phase</caption>\n"
    "      <image>${MARSHOOK_HOMEPAGE}/docs/phase3.png</image>\n"
    "    </screenshot>\n"
    "    <screenshot>\n"
    "      <caption>The letters, flat-shaded, flying away</caption>\n"
    "      <image>${MARSHOOK_HOMEPAGE}/docs/phase1.png</image>\n"
    "    </screenshot>\n"
    "    <screenshot>\n"
    "      <caption>A mesh of one's own, imported and spun</caption>\n"
    "      <image>${MARSHOOK_HOMEPAGE}/docs/import-knot.png</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
configure_file(packaging/desktop/${MARSHOOK_APP_ID}.metainfo.xml.in ${MARSHOOK_DOC_BUILD}/${MARSHOOK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${MARSHOOK_DOC_BUILD}/${MARSHOOK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT player)

add_custom_target(marshook_install_files ALL
  DEPENDS ${MARSHOOK_DOC_BUILD}/changelog.gz ${MARSHOOK_DOC_BUILD}/README.md.gz ${MARSHOOK_MAN_OUTPUTS})

if(MARSHOOK_TESTS)
  add_test(NAME packaging.help_for_man COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/help_for_man_test.sh)
endif()
