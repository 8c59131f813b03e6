# `cpack -G DEB` in the build folder: marshook_VERSION_ARCH.deb, made of the
# install rules (cmake/install.cmake) under /usr.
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

# The synopsis is the description file's first line, the rest its long text
# (CPack prepends the summary to the long text itself).
file(READ ${PROJECT_SOURCE_DIR}/packaging/description marshook_description)
string(FIND "${marshook_description}" "\n" marshook_line_end)
string(SUBSTRING "${marshook_description}" 0 ${marshook_line_end} CPACK_PACKAGE_DESCRIPTION_SUMMARY)
math(EXPR marshook_line_end "${marshook_line_end} + 1")
string(SUBSTRING "${marshook_description}" ${marshook_line_end} -1 CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MARSHOOK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the programs really link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
