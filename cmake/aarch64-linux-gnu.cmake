# Cross-compiling for 64-bit ARM Linux (glibc) on an x86-64 Debian machine,
# with Debian's gcc-aarch64-linux-gnu and g++-aarch64-linux-gnu:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
# Target libraries come from the toolchain's own root (the C and C++
# runtime) and from folders named in XXH_ADDON_TARGET_ROOTS. Headers may also
# come from the machine's /usr/include: xxhash.h and mimalloc.h are the same
# for every CPU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(XXH_ADDON_TARGET_ROOTS "" CACHE STRING "Folders holding arm64 libraries (usr/lib/aarch64-linux-gnu, lib...) for the build")
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${XXH_ADDON_TARGET_ROOTS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
