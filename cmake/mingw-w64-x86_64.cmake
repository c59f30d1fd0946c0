# Cross-compiling for Windows x64 with Debian's mingw-w64.
# The -posix compilers: the plain names are the win32-threads variant, whose C++ library
# lacks std::thread and friends that ordinary C++20 code relies on.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TEMBREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TEMBREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEMBREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TEMBREL_MINGW_TRIPLET}-windres)

# The cross-built dependencies (scripts/build-windows-deps) live in one prefix; the
# environment variable reaches try_compile projects, which do not see cache variables.
if(NOT TEMBREL_WINDOWS_DEPS AND DEFINED ENV{TEMBREL_WINDOWS_DEPS})
  set(TEMBREL_WINDOWS_DEPS $ENV{TEMBREL_WINDOWS_DEPS})
endif()
# try_compile reads this file again in the same process without the cache: the environment
# carries the prefix there, or the pkg-config setting below would lose it.
if(TEMBREL_WINDOWS_DEPS)
  set(ENV{TEMBREL_WINDOWS_DEPS} "${TEMBREL_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TEMBREL_MINGW_TRIPLET} ${TEMBREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must look only at the Windows prefix, never at the build machine's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${TEMBREL_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Tests run the .exe files under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
