# Cross build of the 32-bit Windows DLL with Debian's mingw-w64 (i686, posix
# threads). The runtime (libgcc, libstdc++, winpthread) is linked statically,
# so the DLL imports nothing but Windows' own DLLs and LogLibrary.dll.
# Programs built here run under Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_SYSTEM_VERSION 6.1) # Windows 7, matching _WIN32_WINNT below

set(RURAZE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${RURAZE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RURAZE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RURAZE_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${RURAZE_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${RURAZE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic instead of x87, so that doubles round as on x86_64; the
# C99 printf family (%zu, %lld) instead of the system's.
set(ruraze_mingw_flags "-msse2 -mfpmath=sse -D_WIN32_WINNT=0x0601 -DWIN32_LEAN_AND_MEAN -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_C_FLAGS_INIT "${ruraze_mingw_flags}")
set(CMAKE_CXX_FLAGS_INIT "${ruraze_mingw_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run)
