# What the add-on and the benchmark's reference add-on build alike: compiler
# settings, the Node-API headers and system libraries, and the XXH3 code
# paths, so that the benchmark measures exactly the add-on's hashing code.

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_C_STANDARD 99)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)

# Node-API headers: passed by the build scripts, which find them in the
# node-api-headers package or beside the running node.
set(NODE_API_INCLUDE_DIR "" CACHE PATH "Directory holding node_api.h")
if(NOT EXISTS "${NODE_API_INCLUDE_DIR}/node_api.h")
  message(FATAL_ERROR "node_api.h not found in NODE_API_INCLUDE_DIR='${NODE_API_INCLUDE_DIR}'. Build with `npm run build`.")
endif()
find_path(XXHASH_INCLUDE_DIR xxhash.h)
find_path(MIMALLOC_INCLUDE_DIR mimalloc.h)
find_library(MIMALLOC_LIBRARY NAMES mimalloc)
if(NOT XXHASH_INCLUDE_DIR)
  message(FATAL_ERROR "xxhash.h not found: install the Debian package libxxhash-dev")
endif()
if(NOT MIMALLOC_INCLUDE_DIR OR NOT MIMALLOC_LIBRARY)
  message(FATAL_ERROR "mimalloc not found: install the Debian package libmimalloc-dev")
endif()

set(ADDON_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src)
set(ADDON_VERSION_SCRIPT ${ADDON_SOURCE_DIR}/lib/exports.map)
set(common_flags -Wall -Wextra -fno-strict-aliasing)

# One XXH3 code path per instruction set (variant.c compiled with each), for
# dispatch.cc to pick from at load. Sets `out_var` to their objects.
function(add_xxh3_variants prefix out_var)
  set(variant_sse2_flags -DXXH_VECTOR=1 -msse2)
  set(variant_avx2_flags -DXXH_VECTOR=2 -mavx2)
  set(variant_avx512_flags -DXXH_VECTOR=3 -mavx512f)
  set(objects)
  foreach(variant sse2 avx2 avx512)
    add_library(${prefix}_${variant} OBJECT ${ADDON_SOURCE_DIR}/xxhash/variant.c)
    target_include_directories(${prefix}_${variant} PRIVATE ${ADDON_SOURCE_DIR} ${XXHASH_INCLUDE_DIR})
    target_compile_definitions(${prefix}_${variant} PRIVATE XXH3_VARIANT=${variant})
    target_compile_options(${prefix}_${variant} PRIVATE -O3 ${variant_${variant}_flags} ${common_flags} ${ARGN})
    list(APPEND objects $<TARGET_OBJECTS:${prefix}_${variant}>)
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
