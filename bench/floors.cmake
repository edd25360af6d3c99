# The pieces of bench/run: the load tool and the floors it measures the
# router and the plug-in against (a raw byte relay, a raw echo peer, ZeroMQ
# REQ/REP through a proxy, bare jsoncpp), and the StopPlugin timing. The
# stand-ins are written on epoll and POSIX sockets, so Linux only.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  function(ruraze_bench_tool name)
    list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE Threads::Threads)
    ruraze_warnings(${name})
  endfunction()
  ruraze_bench_tool(bench_load load/LoadClient.cpp load/LoadConnection.cpp load/LoadOptions.cpp
    load/LoadReport.cpp load/LoadRun.cpp load/LoadTally.cpp load/LoadThread.cpp load/RouterStandIn.cpp
    load/SlowestRoundTrips.cpp)
  ruraze_bench_tool(bench_echo EchoPeer.cpp)
  ruraze_bench_tool(bench_relay RawRelay.cpp)

  add_executable(bench_json_floor ${CMAKE_CURRENT_LIST_DIR}/JsonFloorBench.cpp)
  target_include_directories(bench_json_floor PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_json_floor PRIVATE ruraze::jsoncpp ruraze::benchmark)
  ruraze_warnings(bench_json_floor)

  add_executable(bench_stop ${CMAKE_CURRENT_LIST_DIR}/StopPluginBench.cpp)
  target_compile_definitions(bench_stop PRIVATE RURAZE_BUSINESS_LIBRARY="$<TARGET_FILE:RUrazeBusiness>")
  add_dependencies(bench_stop RUrazeBusiness)
  target_link_libraries(bench_stop PRIVATE ruraze_devkit_router ruraze_devkit_common)
  ruraze_warnings(bench_stop)

  # ZeroMQ is a floor of the bench only (Debian's libzmq3-dev, which bench/run
  # installs when it is missing); without it this one target is left out.
  pkg_check_modules(RURAZE_BENCH_ZMQ QUIET IMPORTED_TARGET libzmq)
  if(RURAZE_BENCH_ZMQ_FOUND)
    add_executable(bench_zmq ${CMAKE_CURRENT_LIST_DIR}/ZmqFloor.cpp)
    target_include_directories(bench_zmq PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(bench_zmq PRIVATE PkgConfig::RURAZE_BENCH_ZMQ Threads::Threads)
    ruraze_warnings(bench_zmq)
  else()
    message(STATUS "bench: libzmq not found, the ZeroMQ floor (bench_zmq) is not built")
  endif()
endif()
