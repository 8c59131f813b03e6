# The demonstration as a web page (emcmake cmake ...): the core compiled to
# WebAssembly, the page's back end and script, and the data files preloaded
# into the page's file system at its current directory. Produces
# web/index.html, index.js, index.wasm and index.data in the build directory;
# serve that folder over http (a page from file:// cannot fetch its .wasm).

set(MARSHOOK_WEB_DIR ${PROJECT_SOURCE_DIR}/web)

add_executable(marshook_web ${MARSHOOK_WEB_DIR}/main.cpp ${PROJECT_SOURCE_DIR}/src/platform/web.cpp)
target_link_libraries(marshook_web PRIVATE marshook_core)
set_target_properties(marshook_web PROPERTIES
  OUTPUT_NAME index
  SUFFIX .html
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web)

# Only the models and palettes; each keeps its name at the root, which is the
# program's current directory in the page.
set(MARSHOOK_WEB_DATA_DIR ${PROJECT_SOURCE_DIR}/data CACHE PATH "Folder of the models and palettes the page preloads")
file(GLOB MARSHOOK_WEB_DATA CONFIGURE_DEPENDS
  ${MARSHOOK_WEB_DATA_DIR}/*.3d1
  ${MARSHOOK_WEB_DATA_DIR}/*.pal)
if(NOT MARSHOOK_WEB_DATA)
  message(WARNING "${MARSHOOK_WEB_DATA_DIR} holds no .3d1 or .pal file: the page will have nothing to load")
endif()
set(MARSHOOK_WEB_PRELOAD)
foreach(file ${MARSHOOK_WEB_DATA})
  get_filename_component(name ${file} NAME)
  list(APPEND MARSHOOK_WEB_PRELOAD "SHELL:--preload-file ${file}@/${name}")
endforeach()

# The page's PNG of a frame deflates with pako, a port of zlib (Debian's
# node-pako): neither zlib nor libpng is at hand for WebAssembly here.
find_file(MARSHOOK_PAKO_DEFLATE pako_deflate.min.js PATHS /usr/share/nodejs/pako/dist
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MARSHOOK_PAKO_DEFLATE)
  message(FATAL_ERROR "pako_deflate.min.js not found in /usr/share/nodejs/pako/dist: apt-get install node-pako "
                      "(or give its path as -DMARSHOOK_PAKO_DEFLATE=)")
endif()

target_link_options(marshook_web PRIVATE
  # The frame loop blocks; ASYNCIFY lets it sleep in the present step.
  "SHELL:-s ASYNCIFY=1"
  "SHELL:-s ASYNCIFY_STACK_SIZE=16384"
  "SHELL:-s ENVIRONMENT=web"
  "SHELL:-s INITIAL_MEMORY=16MB"
  # The HTML minifier call of this emscripten release is broken; the page is small.
  "SHELL:-s MINIFY_HTML=0"
  "SHELL:--shell-file ${MARSHOOK_WEB_DIR}/shell.html"
  "SHELL:--pre-js ${MARSHOOK_WEB_DIR}/page.js"
  # One module instance per run: a dropped model starts a fresh one.
  "SHELL:-s MODULARIZE=1"
  "SHELL:-s EXPORT_NAME=createMarshook"
  "SHELL:--extern-pre-js ${MARSHOOK_PAKO_DEFLATE}"
  "SHELL:--extern-pre-js ${MARSHOOK_WEB_DIR}/page_png.js"
  "SHELL:--extern-post-js ${MARSHOOK_WEB_DIR}/start.js"
  ${MARSHOOK_WEB_PRELOAD})
set_property(TARGET marshook_web APPEND PROPERTY LINK_DEPENDS
  ${MARSHOOK_WEB_DIR}/shell.html ${MARSHOOK_WEB_DIR}/page.js ${MARSHOOK_WEB_DIR}/start.js
  ${MARSHOOK_WEB_DIR}/page_png.js ${MARSHOOK_PAKO_DEFLATE} ${MARSHOOK_WEB_DATA})

# Debian's emscripten runs its JS optimiser on the system node, which finds
# Debian's acorn only through NODE_PATH.
set_property(TARGET marshook_web PROPERTY CXX_LINKER_LAUNCHER
  ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
