# The Windows tests' second logging library: LogLibrary.dll with Visual C++'s
# C++ ABI, built from host/LogLibrary.h by clang (i686-pc-windows-msvc) and
# lld-link, with no Visual C++ or Windows SDK file (msvcloglib/). It hands
# every call on to the development logger, copied beside it as
# LogLibraryGnu.dll, and forwards that library's exports, so that a test
# program built here loads it in place of the GNU one and reads the same
# captures. Test programs of the Visual C++ row run from bin-msvc, which holds
# both libraries and a link to each program (ruraze_msvc_log_row).
if(NOT WIN32)
  # Linux tests have one row: the library they link.
  function(ruraze_msvc_log_row target)
  endfunction()
  return()
endif()
find_program(RURAZE_MSVC_CLANG NAMES clang++-14 clang++ REQUIRED)
find_program(RURAZE_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_program(RURAZE_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)

set(RURAZE_MSVC_BIN ${CMAKE_BINARY_DIR}/bin-msvc CACHE INTERNAL "")
set(msvc_source ${CMAKE_CURRENT_LIST_DIR}/msvcloglib)
set(msvc_work ${CMAKE_CURRENT_BINARY_DIR}/msvcloglib)
file(MAKE_DIRECTORY ${msvc_work} ${RURAZE_MSVC_BIN})

add_custom_command(OUTPUT ${msvc_work}/MsvcLogLibrary.obj
  COMMAND ${RURAZE_MSVC_CLANG} --target=i686-pc-windows-msvc -std=c++17 -O2 -Wall -Wextra -Werror
          -fno-exceptions -fno-rtti -fno-sized-deallocation -mno-stack-arg-probe
          -nostdlibinc -isystem ${msvc_source}/standin -I${PROJECT_SOURCE_DIR}
          -c ${msvc_source}/MsvcLogLibrary.cpp -o ${msvc_work}/MsvcLogLibrary.obj
  DEPENDS ${msvc_source}/MsvcLogLibrary.cpp ${msvc_source}/standin/memory ${msvc_source}/standin/cstdarg
          ${PROJECT_SOURCE_DIR}/host/LogLibrary.h
  COMMENT "Compiling the Visual C++-ABI logging library"
  VERBATIM)
add_custom_command(OUTPUT ${msvc_work}/kernel32.lib ${msvc_work}/LogLibraryGnu.lib
  COMMAND ${RURAZE_DLLTOOL} -m i386 -k -d ${msvc_source}/kernel32.def -l ${msvc_work}/kernel32.lib
  COMMAND ${RURAZE_DLLTOOL} -m i386 -d ${msvc_source}/LogLibraryGnu.def -l ${msvc_work}/LogLibraryGnu.lib
  DEPENDS ${msvc_source}/kernel32.def ${msvc_source}/LogLibraryGnu.def
  VERBATIM)
# Every export of the GNU library, forwarded, from the list its link wrote.
add_custom_command(OUTPUT ${msvc_work}/forwards.rsp
  COMMAND ${CMAKE_COMMAND} -DEXPORTS=${RURAZE_LOG_LIBRARY_EXPORTS} -DOUTPUT=${msvc_work}/forwards.rsp
          -DTARGET_DLL=LogLibraryGnu -P ${msvc_source}/Forwards.cmake
  DEPENDS LogLibrary ${msvc_source}/Forwards.cmake
  VERBATIM)
add_custom_command(OUTPUT ${RURAZE_MSVC_BIN}/LogLibrary.dll ${RURAZE_MSVC_BIN}/LogLibraryGnu.dll
  COMMAND ${RURAZE_LLD_LINK} /nologo /dll /nodefaultlib /machine:x86 /entry:_DllMainCRTStartup
          /out:${RURAZE_MSVC_BIN}/LogLibrary.dll /implib:${msvc_work}/LogLibrary.lib ${msvc_work}/MsvcLogLibrary.obj ${msvc_work}/kernel32.lib
          ${msvc_work}/LogLibraryGnu.lib @${msvc_work}/forwards.rsp
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:LogLibrary> ${RURAZE_MSVC_BIN}/LogLibraryGnu.dll
  DEPENDS ${msvc_work}/MsvcLogLibrary.obj ${msvc_work}/kernel32.lib ${msvc_work}/LogLibraryGnu.lib
          ${msvc_work}/forwards.rsp LogLibrary
  COMMENT "Linking the Visual C++-ABI LogLibrary.dll"
  VERBATIM)
add_custom_target(msvc_log_library ALL DEPENDS ${RURAZE_MSVC_BIN}/LogLibrary.dll)

# Registers the tests of `target` a second time, as the Visual C++ row: the
# same cases, suffixed "/msvc", run from bin-msvc against the Visual C++-ABI
# library (scripts/wine-run runs the program of RURAZE_WINE_PROGRAM_DIR).
function(ruraze_msvc_log_row target)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MsvcLogCheck.cpp)
  add_dependencies(${target} msvc_log_library)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFROM=$<TARGET_FILE:${target}> -DINTO=${RURAZE_MSVC_BIN}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/msvcloglib/LinkInto.cmake
    VERBATIM)
  include(GoogleTest)
  gtest_discover_tests(${target} TEST_SUFFIX "/msvc" DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "RURAZE_WINE_PROGRAM_DIR=${RURAZE_MSVC_BIN}")
endfunction()
