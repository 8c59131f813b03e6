# `cpack -G DEB` in the build folder: two packages made of the install
# rules' two components (cmake/install.cmake) under /usr.
#   marshook_VERSION_ARCH.deb        the player and viewer, the data, the desktop
#   marshook-tools_VERSION_ARCH.deb  the importer, the recorder, the benchmark,
#                                    the data generator, the thumbnailer
# The tools carry what the importer's mesh libraries pull in; the player
# only recommends them, and says which package to install when asked to
# open a mesh without them.
set(CPACK_PACKAGE_NAME marshook)
set(CPACK_PACKAGE_VENDOR "The marshook developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MARSHOOK_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build type's debugging information stays out of the package.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL player)
if(MARSHOOK_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME marshook)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME marshook-tools)

# The synopsis is the description file's first line, the rest its long
# text; the tools' description names what they are over the same opening.
function(marshook_read_description file summary_var text_var)
  file(READ ${file} description)
  string(FIND "${description}" "\n" line_end)
  string(SUBSTRING "${description}" 0 ${line_end} summary)
  math(EXPR line_end "${line_end} + 1")
  string(SUBSTRING "${description}" ${line_end} -1 text)
  set(${summary_var} "${summary}" PARENT_SCOPE)
  set(${text_var} "${text}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()
marshook_read_description(${PROJECT_SOURCE_DIR}/packaging/description marshook_player_summary marshook_player_text)
marshook_read_description(${PROJECT_SOURCE_DIR}/packaging/description-tools marshook_tools_summary
  marshook_tools_text)
set(CPACK_DEBIAN_PLAYER_DESCRIPTION "${marshook_player_summary}\n${marshook_player_text}")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "${marshook_tools_summary}\n${marshook_tools_text}")
# CPack would put the one package-wide summary before each package's own
# first line, except where it is left at CPack's default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MARSHOOK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(MARSHOOK_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MARSHOOK_HOMEPAGE}")
endif()
# Depends from the libraries the programs really link (dpkg-shlibdeps),
# added to these. The tools read the player's data (the palettes of a
# still, the demo the recorder plays), of the same version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "marshook (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PLAYER_PACKAGE_RECOMMENDS "marshook-tools (= ${PROJECT_VERSION})")
# A desktop database and MIME cache refresh come from the triggers of
# desktop-file-utils and shared-mime-info; nothing of our own runs.

# The files' times in the packages are the release's, not the build's, so
# that two builds of one commit give the same bytes.
set(MARSHOOK_CPACK_SETTINGS ${PROJECT_BINARY_DIR}/CPackProjectSettings.cmake)
file(CONFIGURE OUTPUT ${MARSHOOK_CPACK_SETTINGS} CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @marshook_release_epoch@)
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${MARSHOOK_CPACK_SETTINGS})

include(CPack)
