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

# The libraries, found the way each distribution installs them: mimalloc's own
# CMake package first, then pkg-config, then the compiler's usual places.
# Whatever is missing is named all at once (and, for the build script, written
# to XXH_ADDON_MISSING_FILE), so that one message can say what to install.
option(XXH_ADDON_STATIC_MIMALLOC "Link mimalloc's static library (the self-contained prebuilt add-on)" OFF)
set(XXH_ADDON_MISSING_FILE "" CACHE FILEPATH "Where to write the names of missing libraries, one a line")
set(missing_libraries)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_XXHASH QUIET libxxhash)
  pkg_check_modules(PC_MIMALLOC QUIET mimalloc)
endif()

# xxHash is compiled in from its header: nothing of it is needed at run time.
find_path(XXHASH_INCLUDE_DIR xxhash.h HINTS ${PC_XXHASH_INCLUDE_DIRS})
if(NOT XXHASH_INCLUDE_DIR)
  list(APPEND missing_libraries xxhash)
endif()

find_package(mimalloc CONFIG QUIET)
if(XXH_ADDON_STATIC_MIMALLOC)
  set(mimalloc_target mimalloc-static)
else()
  set(mimalloc_target mimalloc)
endif()
if(TARGET ${mimalloc_target})
  set(MIMALLOC_LIBRARY ${mimalloc_target})
  get_target_property(MIMALLOC_INCLUDE_DIR ${mimalloc_target} INTERFACE_INCLUDE_DIRECTORIES)
elseif(NOT XXH_ADDON_STATIC_MIMALLOC)
  find_path(MIMALLOC_INCLUDE_DIR mimalloc.h HINTS ${PC_MIMALLOC_INCLUDE_DIRS} PATH_SUFFIXES mimalloc-2.1 mimalloc-2.0)
  find_library(MIMALLOC_LIBRARY NAMES mimalloc HINTS ${PC_MIMALLOC_LIBRARY_DIRS})
endif()
if(NOT MIMALLOC_INCLUDE_DIR OR NOT MIMALLOC_LIBRARY)
  list(APPEND missing_libraries mimalloc)
endif()

if(XXH_ADDON_MISSING_FILE)
  list(JOIN missing_libraries "\n" missing_lines)
  file(WRITE "${XXH_ADDON_MISSING_FILE}" "${missing_lines}")
endif()
if(missing_libraries)
  list(JOIN missing_libraries ", " missing_text)
  message(FATAL_ERROR "Not found: ${missing_text}. Install their development packages.")
endif()

# The Node-API version the add-on is written against, for every target
# (node_api.h leaves out what is newer): 6 is in every Node the package
# supports.
add_compile_definitions(NAPI_VERSION=6)

set(ADDON_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src)
set(ADDON_VERSION_SCRIPT ${ADDON_SOURCE_DIR}/lib/exports.map)
set(common_flags -Wall -Wextra -fno-strict-aliasing)

# The optimisation level of the add-on's own objects, and of the benchmark's
# reference add-on so that both are compiled alike. It follows CMake's
# Release flags (-O3 -DNDEBUG) on the command line, so it is the one that
# counts. The XXH3 code paths are -O3 whatever this says (add_xxh3_variants).
#
# -O2, measured against -O3 (g++ 12, two full benchmark runs): the time per
# call of -O2 over -O3 was 1.007 and 0.998 (geometric means over the rows of
# 256 bytes and less, seeds and updates), 1.004 from 64 KiB up; that is no
# difference beyond the noise, and -O3 makes 7% more code. Another level can
# be built beside and timed in one run against this one:
#   cmake -S . -B build-O3 -DXXH_ADDON_OPTIMIZATION=-O3 ... && npm run bench -- --against build-O3/xxhash.node
set(XXH_ADDON_OPTIMIZATION -O2 CACHE STRING "Optimisation flag of the add-on's own objects")

# The XXH3 code paths (variant.c compiled once per path) that dispatch.cc
# picks from at load. Sets `out_var` to their objects. On x86-64 there is one
# per instruction set, chosen by what the CPU supports; on AArch64 only NEON,
# which every AArch64 CPU has; elsewhere the one xxhash.h picks itself.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(XXH3_VARIANTS sse2 avx2 avx512)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(XXH3_VARIANTS neon)
else()
  set(XXH3_VARIANTS generic)
endif()

function(add_xxh3_variants prefix out_var)
  set(variant_sse2_flags -DXXH_VECTOR=1 -msse2)
  set(variant_avx2_flags -DXXH_VECTOR=2 -mavx2)
  set(variant_avx512_flags -DXXH_VECTOR=3 -mavx512f)
  set(variant_neon_flags -DXXH_VECTOR=4)
  set(variant_generic_flags)
  set(objects)
  foreach(variant IN LISTS XXH3_VARIANTS)
    add_library(${prefix}_${variant} OBJECT ${ADDON_SOURCE_DIR}/xxhash/variant.c)
    target_include_directories(${prefix}_${variant} PRIVATE ${ADDON_SOURCE_DIR} ${XXHASH_INCLUDE_DIR})
    target_compile_definitions(${prefix}_${variant} PRIVATE XXH3_VARIANT=${variant})
    target_compile_options(${prefix}_${variant} PRIVATE -O3 ${variant_${variant}_flags} ${common_flags} ${ARGN})
    list(APPEND objects $<TARGET_OBJECTS:${prefix}_${variant}>)
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
