# The business plug-in end to end: the built library, loaded at run time as a
# host loads it, against the loopback test router that the tests drive as
# every peer.
add_library(business_e2e_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/business/BusinessLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/business/FlowRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/business/RouterPeer.cpp)
target_compile_definitions(business_e2e_support PRIVATE
  RURAZE_BUSINESS_LIBRARY="$<TARGET_FILE:RUrazeBusiness>")
target_link_libraries(business_e2e_support PUBLIC
  ruraze_test_router ruraze_test_platform ruraze_devkit_common ruraze_framework ruraze_os LogLibrary ruraze::gtest)
add_dependencies(business_e2e_support RUrazeBusiness)
ruraze_warnings(business_e2e_support)

include(GoogleTest)
# One executable per kind: the flow cases keep the library loaded for the
# whole process, the life-cycle cases load and unload it themselves.
add_executable(business_flow_tests
  ${CMAKE_CURRENT_LIST_DIR}/business/FlowCases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/business/BusinessFlowTest.cpp)
target_link_libraries(business_flow_tests PRIVATE business_e2e_support ruraze::gtest_main)
ruraze_warnings(business_flow_tests)
gtest_discover_tests(business_flow_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
ruraze_msvc_log_row(business_flow_tests)

add_executable(business_lifecycle_tests ${CMAKE_CURRENT_LIST_DIR}/business/BusinessLifecycleTest.cpp)
target_link_libraries(business_lifecycle_tests PRIVATE business_e2e_support ruraze::gtest_main)
ruraze_warnings(business_lifecycle_tests)
gtest_discover_tests(business_lifecycle_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
ruraze_msvc_log_row(business_lifecycle_tests)

# The DLL under a host whose LogLibrary.dll it does not know: a program of its
# own that imports no logging library, in a folder of its own with that
# library beside it.
if(WIN32)
  set(nolog_bin ${CMAKE_BINARY_DIR}/bin-nolog)
  add_library(NoLoggerLibrary SHARED ${CMAKE_CURRENT_LIST_DIR}/business/NoLoggerLibrary.cpp)
  set_target_properties(NoLoggerLibrary PROPERTIES PREFIX "" OUTPUT_NAME LogLibrary
    RUNTIME_OUTPUT_DIRECTORY ${nolog_bin})
  add_executable(business_nologger_tests ${CMAKE_CURRENT_LIST_DIR}/business/NoLoggerTest.cpp)
  set_target_properties(business_nologger_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${nolog_bin})
  target_compile_definitions(business_nologger_tests PRIVATE
    RURAZE_BUSINESS_LIBRARY="$<TARGET_FILE:RUrazeBusiness>" RURAZE_NOLOG_LIBRARY="$<TARGET_FILE:NoLoggerLibrary>")
  target_link_libraries(business_nologger_tests PRIVATE
    ruraze_test_router ruraze_devkit_common ruraze_os ruraze::gtest ruraze::gtest_main)
  add_dependencies(business_nologger_tests RUrazeBusiness NoLoggerLibrary)
  ruraze_warnings(business_nologger_tests)
  gtest_discover_tests(business_nologger_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
endif()
