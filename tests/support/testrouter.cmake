# A loopback stand-in for the router, for every suite that needs a peer.
add_library(ruraze_test_router STATIC ${CMAKE_CURRENT_LIST_DIR}/TestRouter.cpp)
target_include_directories(ruraze_test_router PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ruraze_test_router PUBLIC ruraze_framework ruraze::asio)
ruraze_warnings(ruraze_test_router)
