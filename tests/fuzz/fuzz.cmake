# libFuzzer targets: the model loader, the two palette readers, "view", the
# viewer started on a fuzzed model and one still drawn, "draw", which loads
# a fuzzed model and draws it through all three passes, "fit", the
# importer's fitting stage on fuzzed vertex and face lists, and "reply", the
# importer's parsing of its mesh reader's reply and the fitting after it
# (the reader itself, assimp, runs in a child process and is not built
# here). They
# need clang's -fsanitize=fuzzer; configure a separate build with
# -DCMAKE_CXX_COMPILER=clang++ -DMARSHOOK_FUZZ=ON (tools/setup-debian --fuzz
# installs clang and its fuzzer runtime). tests/fuzz/smoke runs every target
# briefly, as CI does; a long run of one, over three workers (a tmpfs for
# TMPDIR makes the input files cheap):
#   TMPDIR=/dev/shm ./marshook_fuzz_draw -jobs=3 -workers=3 -max_total_time=600 \
#     -close_fd_mask=2 -dict=../tests/fuzz/model.dict corpus \
#     ../tests/fuzz/seeds/draw ../tests/fuzz/seeds/model ../data
# -close_fd_mask=2 keeps the readers' error lines out of the log; the
# sanitizers' reports still come through. An input that found a fault goes
# into tests/fuzz/regressions/NAME, which the smoke run replays first.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "MARSHOOK_FUZZ: the fuzz targets need clang (-DCMAKE_CXX_COMPILER=clang++); none are built")
  return()
endif()

# The core again, with coverage for the fuzzer and the address and
# undefined-behaviour checks, so that the ordinary core stays as it is.
set(MARSHOOK_FUZZ_FLAGS
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_library(marshook_fuzz_core STATIC ${MARSHOOK_CORE_SOURCES})
target_include_directories(marshook_fuzz_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(marshook_fuzz_core PUBLIC -fwrapv ${MARSHOOK_FUZZ_FLAGS})

foreach(name model draw view palette text_palette)
  add_executable(marshook_fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp)
  target_link_libraries(marshook_fuzz_${name} PRIVATE marshook_fuzz_core)
  target_link_options(marshook_fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endforeach()

# The importer's fitting stage, compiled again with the same checks.
set(MARSHOOK_FIT_SOURCE ${PROJECT_SOURCE_DIR}/src/import/count_words.cpp ${PROJECT_SOURCE_DIR}/src/import/fit.cpp
  ${PROJECT_SOURCE_DIR}/src/import/mesh_repair.cpp ${PROJECT_SOURCE_DIR}/src/import/silhouette.cpp
  ${PROJECT_SOURCE_DIR}/src/import/surface_remesh.cpp
  ${PROJECT_SOURCE_DIR}/src/import/volume_remesh.cpp)
include(${PROJECT_SOURCE_DIR}/cmake/remeshing.cmake)
find_package(meshoptimizer QUIET)
if(EXISTS ${PROJECT_SOURCE_DIR}/src/import/fit.cpp AND meshoptimizer_FOUND)
  add_executable(marshook_fuzz_fit ${CMAKE_CURRENT_LIST_DIR}/fit_fuzz.cpp ${MARSHOOK_FIT_SOURCE})
  add_executable(marshook_fuzz_reply ${CMAKE_CURRENT_LIST_DIR}/reply_fuzz.cpp ${MARSHOOK_FIT_SOURCE}
    ${PROJECT_SOURCE_DIR}/src/import/reader_reply.cpp)
  foreach(name fit reply)
    target_link_libraries(marshook_fuzz_${name} PRIVATE marshook_fuzz_core meshoptimizer::meshoptimizer marshook::remeshing)
    target_link_options(marshook_fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  endforeach()
else()
  message(WARNING "MARSHOOK_FUZZ: no meshoptimizer; marshook_fuzz_fit and marshook_fuzz_reply are not built")
endif()
