# Loopback stand-ins for the router, for every suite that needs a peer: the
# test router with its I/O thread, and the raw router a test drives itself.
add_library(ruraze_test_router STATIC ${CMAKE_CURRENT_LIST_DIR}/TestRouter.cpp ${CMAKE_CURRENT_LIST_DIR}/RawRouter.cpp)
target_include_directories(ruraze_test_router PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ruraze_test_router PUBLIC ruraze_framework ruraze::asio)
ruraze_warnings(ruraze_test_router)
