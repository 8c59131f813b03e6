# The remeshing libraries of the fitting stage, as one target:
# OpenMesh (its own CMake config) for edge collapses and smoothing, and
# OpenVDB for level sets (it ships a find module rather than a config,
# installed beside its other CMake files).
if(NOT TARGET marshook::remeshing)
  find_package(OpenMesh REQUIRED)
  find_path(MARSHOOK_OPENVDB_CMAKE_DIR FindOpenVDB.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/OpenVDB /usr/local/lib/cmake/OpenVDB /usr/lib/cmake/OpenVDB
    DOC "the folder of OpenVDB's FindOpenVDB.cmake")
  if(NOT MARSHOOK_OPENVDB_CMAKE_DIR)
    message(FATAL_ERROR "OpenVDB's FindOpenVDB.cmake not found: install libopenvdb-dev (tools/setup-debian)")
  endif()
  list(APPEND CMAKE_MODULE_PATH ${MARSHOOK_OPENVDB_CMAKE_DIR})
  find_package(OpenVDB REQUIRED COMPONENTS openvdb)
  add_library(marshook_remeshing INTERFACE)
  add_library(marshook::remeshing ALIAS marshook_remeshing)
  target_link_libraries(marshook_remeshing INTERFACE OpenMeshTools OpenMeshCore OpenVDB::openvdb)
  # OpenMesh's headers need M_PI and friends.
  target_compile_definitions(marshook_remeshing INTERFACE _USE_MATH_DEFINES)
endif()
