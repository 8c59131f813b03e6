# Each tool lives in its own folder with its own CMakeLists.txt.
file(GLOB MARSHOOK_TOOL_LISTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*/CMakeLists.txt)
foreach(list ${MARSHOOK_TOOL_LISTS})
  get_filename_component(dir ${list} DIRECTORY)
  add_subdirectory(${dir})
endforeach()
