# Every third-party dependency is resolved here into an imported target that
# the rest of the build links by name. A cross build supplies the same target
# names from its own sources without touching any other CMake file.
find_package(Threads REQUIRED)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/Win32Dependencies.cmake)
else()
  find_package(PkgConfig REQUIRED)
endif()

if(NOT TARGET ruraze::jsoncpp)
  pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  add_library(ruraze::jsoncpp ALIAS PkgConfig::JSONCPP)
endif()

if(NOT TARGET ruraze::lua)
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.3)
  add_library(ruraze::lua ALIAS PkgConfig::LUA)
endif()

if(NOT TARGET ruraze::asio)
  find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
  add_library(ruraze_asio INTERFACE)
  target_include_directories(ruraze_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
  target_compile_definitions(ruraze_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
  target_link_libraries(ruraze_asio INTERFACE Threads::Threads)
  add_library(ruraze::asio ALIAS ruraze_asio)
endif()

if(NOT TARGET ruraze::spdlog)
  find_package(spdlog REQUIRED)
  add_library(ruraze::spdlog ALIAS spdlog::spdlog)
endif()

if(NOT TARGET ruraze::cli11)
  find_package(CLI11 REQUIRED)
  add_library(ruraze::cli11 ALIAS CLI11::CLI11)
endif()

if(RURAZE_BUILD_TESTS AND NOT TARGET ruraze::gtest)
  find_package(GTest REQUIRED)
  add_library(ruraze::gtest ALIAS GTest::gtest)
  add_library(ruraze::gtest_main ALIAS GTest::gtest_main)
  add_library(ruraze::gmock ALIAS GTest::gmock)
endif()

if(RURAZE_BUILD_BENCH AND NOT TARGET ruraze::benchmark)
  find_package(benchmark REQUIRED)
  add_library(ruraze::benchmark ALIAS benchmark::benchmark)
endif()
