# The process's thread count and the platform facts tests compare with.
add_library(ruraze_test_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/Platform.cpp)
target_include_directories(ruraze_test_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ruraze_test_platform PRIVATE ruraze::asio)
ruraze_warnings(ruraze_test_platform)
