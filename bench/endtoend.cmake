# End-to-end figures of the built plug-in library through the loopback test
# router, beside a raw echo peer on the same router. Needs the test router,
# so only with the tests built.
if(TARGET ruraze_test_router)
  add_executable(endtoend_bench ${CMAKE_CURRENT_LIST_DIR}/EndToEndBench.cpp)
  target_compile_definitions(endtoend_bench PRIVATE RURAZE_BUSINESS_LIBRARY="$<TARGET_FILE:RUrazeBusiness>")
  add_dependencies(endtoend_bench RUrazeBusiness)
  target_link_libraries(endtoend_bench PRIVATE ruraze_test_router ruraze_os ruraze::asio)
  ruraze_warnings(endtoend_bench)
endif()
