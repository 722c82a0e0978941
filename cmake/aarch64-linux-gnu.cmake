# Cross-compiling for 64-bit ARM Linux (glibc) on an x86-64 Debian machine,
# with Debian's gcc-aarch64-linux-gnu and g++-aarch64-linux-gnu; the prebuilt
# linux-arm64 add-on and its mimalloc are built with it:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
# Libraries come from the toolchain's own root (the C and C++ runtime) or are
# named to CMake (mimalloc_DIR, say). Headers may also come from the machine's
# /usr/include: xxhash.h is the same for every CPU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
