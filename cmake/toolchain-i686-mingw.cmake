# 32-bit Windows with the i686 mingw-w64 cross compiler; programs built here run under Wine.
#
# The posix threading variant of the compiler is the one whose C++ library has std::mutex
# (brelix guards its option table with one). Everything is linked statically against the
# compiler's runtime, so the DLLs and test programs need nothing beyond the system's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QADB_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QADB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QADB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QADB_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${QADB_MINGW_PREFIX}-objdump)

# -O2 rather than CMake's -O3: at -O3 this compiler reports a false -Wrestrict inside
# libstdc++'s string code, which warnings-as-errors builds cannot pass. -O2 is what the Linux
# CI build uses as well.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for Release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for Release builds")

set(CMAKE_FIND_ROOT_PATH /usr/${QADB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest starts each test program under Wine: quiet, with its own prefix in the build folder,
# and without the dialogs that offer to install Mono or Gecko (none of our programs needs a
# display).
find_program(QADB_WINE wine)
if(QADB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
      WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= ${QADB_WINE})
endif()
