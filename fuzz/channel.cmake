# Bytes from a loopback peer through a running plug-in's channel and transfer
# path; the marker request behind each input must be answered once, and no
# log line may carry a control byte. Uses the tests' misbehaving router.
ruraze_fuzz_target(channel ${CMAKE_CURRENT_LIST_DIR}/channel_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/support/TestRouter.cpp)
# The log capture belongs to the development stand-in of the logging library.
target_link_libraries(fuzz_channel PRIVATE ruraze::asio LogLibrary)
