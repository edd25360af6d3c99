# Plug-in flows over a loopback test router: request processing, outgoing
# calls, stopping and a router that misbehaves.
if(TARGET ruraze_test_router)
  ruraze_unit_test(plugin_e2e_tests
    ${CMAKE_CURRENT_LIST_DIR}/plugin/PluginFlow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin/RequestFlowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin/OutgoingCallTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin/StopTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin/ShutdownTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin/FaultTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin/FloodTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin/PressureTest.cpp)
  target_link_libraries(plugin_e2e_tests PRIVATE ruraze_test_plugin ruraze_test_router ruraze_test_platform)
  ruraze_msvc_log_row(plugin_e2e_tests)
endif()
