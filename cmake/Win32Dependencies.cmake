# The libraries of the Windows cross build, behind the same ruraze:: names as
# the Linux build's. jsoncpp, Lua and GoogleTest are compiled here from
# Debian's source packages; Asio, spdlog, fmt and CLI11 are used header-only.
# scripts/win32-sources.sh lays all of them out in RURAZE_WIN32_SOURCES.
set(RURAZE_WIN32_SOURCES "${PROJECT_SOURCE_DIR}/build/win32-sources" CACHE PATH
    "Folder prepared by scripts/win32-sources.sh")
set(w32src "${RURAZE_WIN32_SOURCES}")
set(w32headers "${w32src}/include")
foreach(required libjsoncpp-1.9.5 lua5.3-5.3.6 googletest-1.12.1 include/.complete)
  if(NOT EXISTS "${w32src}/${required}")
    message(FATAL_ERROR "${w32src}/${required} is missing: run scripts/setup.sh win32")
  endif()
endforeach()

# Third-party code is compiled without the project's warnings.
function(ruraze_third_party target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -w)
endfunction()

set(jsoncpp_dir "${w32src}/libjsoncpp-1.9.5")
add_library(ruraze_jsoncpp STATIC
  ${jsoncpp_dir}/src/lib_json/json_reader.cpp
  ${jsoncpp_dir}/src/lib_json/json_value.cpp
  ${jsoncpp_dir}/src/lib_json/json_writer.cpp)
target_include_directories(ruraze_jsoncpp SYSTEM PUBLIC ${jsoncpp_dir}/include)
target_include_directories(ruraze_jsoncpp PRIVATE ${jsoncpp_dir}/src/lib_json)
ruraze_third_party(ruraze_jsoncpp)
add_library(ruraze::jsoncpp ALIAS ruraze_jsoncpp)

# Lua as Debian builds it (5.3 with the 5.2 compatibility functions), linked
# statically: the interpreter and the compiler's main() are left out.
set(lua_dir "${w32src}/lua5.3-5.3.6/src")
file(GLOB lua_sources ${lua_dir}/*.c)
list(REMOVE_ITEM lua_sources ${lua_dir}/lua.c ${lua_dir}/luac.c)
add_library(ruraze_lua STATIC ${lua_sources})
target_include_directories(ruraze_lua SYSTEM PUBLIC ${lua_dir})
target_compile_definitions(ruraze_lua PRIVATE LUA_COMPAT_5_2)
ruraze_third_party(ruraze_lua)
add_library(ruraze::lua ALIAS ruraze_lua)

add_library(ruraze_asio INTERFACE)
target_include_directories(ruraze_asio SYSTEM INTERFACE ${w32headers})
# Asio picks its thread, mutex and event types from whether _POSIX_THREADS is
# defined when its configuration is first read: with MinGW's POSIX threads
# that depends on whether a standard thread header came before it. Sources
# that disagree link one inline copy of the engine's code with another: the
# engine's Windows timer thread was started as a Windows thread and joined as
# a POSIX one, which did not wait for it, so it outlived its engine. Every
# source is given the same choice here.
target_compile_definitions(ruraze_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_HAS_PTHREADS=1)
target_link_libraries(ruraze_asio INTERFACE Threads::Threads ws2_32 mswsock)
add_library(ruraze::asio ALIAS ruraze_asio)

add_library(ruraze_spdlog INTERFACE)
target_include_directories(ruraze_spdlog SYSTEM INTERFACE ${w32headers})
target_compile_definitions(ruraze_spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
add_library(ruraze::spdlog ALIAS ruraze_spdlog)

add_library(ruraze_cli11 INTERFACE)
target_include_directories(ruraze_cli11 SYSTEM INTERFACE ${w32headers})
add_library(ruraze::cli11 ALIAS ruraze_cli11)

if(RURAZE_BUILD_TESTS)
  set(gtest_dir "${w32src}/googletest-1.12.1/googletest")
  set(gmock_dir "${w32src}/googletest-1.12.1/googlemock")
  add_library(ruraze_gtest STATIC ${gtest_dir}/src/gtest-all.cc)
  target_include_directories(ruraze_gtest SYSTEM PUBLIC ${gtest_dir}/include)
  target_include_directories(ruraze_gtest PRIVATE ${gtest_dir})
  target_link_libraries(ruraze_gtest PUBLIC Threads::Threads)
  ruraze_third_party(ruraze_gtest)
  add_library(ruraze_gmock STATIC ${gmock_dir}/src/gmock-all.cc)
  target_include_directories(ruraze_gmock SYSTEM PUBLIC ${gmock_dir}/include)
  target_include_directories(ruraze_gmock PRIVATE ${gmock_dir})
  target_link_libraries(ruraze_gmock PUBLIC ruraze_gtest)
  ruraze_third_party(ruraze_gmock)
  add_library(ruraze_gtest_main STATIC ${gtest_dir}/src/gtest_main.cc)
  target_link_libraries(ruraze_gtest_main PUBLIC ruraze_gtest)
  ruraze_third_party(ruraze_gtest_main)
  add_library(ruraze::gtest ALIAS ruraze_gtest)
  add_library(ruraze::gmock ALIAS ruraze_gmock)
  add_library(ruraze::gtest_main ALIAS ruraze_gtest_main)
endif()
