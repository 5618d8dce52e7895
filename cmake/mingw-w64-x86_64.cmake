# Cross-compiling for Windows x86-64 with Debian's mingw-w64 GCC (posix threads), running the
# test programs under wine. Dependencies built by scripts/build-windows-deps.sh live in the
# build tree's private sysroot, given as GAS_WINDOWS_DEPS (defaults to build/windows-deps).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT GAS_WINDOWS_DEPS)
  get_filename_component(GAS_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps" ABSOLUTE)
endif()
set(GAS_WINDOWS_DEPS "${GAS_WINDOWS_DEPS}" CACHE PATH "Private sysroot of the Windows dependencies")

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${GAS_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${GAS_WINDOWS_DEPS})

set(ENV{PKG_CONFIG_LIBDIR} "${GAS_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ZLIB_USE_STATIC_LIBS ON)

# Static runtime so the test programs run under wine without copying DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--allow-multiple-definition")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
