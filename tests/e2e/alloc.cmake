# Allocation failure on the plug-in's threads, in a binary of its own: it
# replaces operator new for the whole process.
if(NOT WIN32)
  ruraze_unit_test(alloc_failure_tests ${CMAKE_CURRENT_LIST_DIR}/alloc/AllocFailureTest.cpp)
  target_link_libraries(alloc_failure_tests PRIVATE LogLibrary ruraze_test_router)
endif()
