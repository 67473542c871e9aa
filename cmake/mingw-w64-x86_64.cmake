# Cross-compilation for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, whose
# libstdc++ has std::thread, std::mutex and std::condition_variable). Programs are linked
# statically, so nothing of MinGW's runtime has to be shipped beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VANTEL_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VANTEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTEL_MINGW_PREFIX}-windres)
set(CMAKE_AR ${VANTEL_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VANTEL_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and from the private prefix that
# scripts/build-windows fills (pugixml, GoogleTest, Asio), never from the build machine's /usr.
# VANTEL_WINDOWS_DEPS names that prefix.
set(CMAKE_FIND_ROOT_PATH /usr/${VANTEL_MINGW_PREFIX} ${VANTEL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under Wine when a build step or a test needs to run them.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
