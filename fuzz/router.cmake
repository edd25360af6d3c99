# The development router's receive path: several connections' bytes cut into
# records (by the channel's buffer and by the router's slicer, which must
# agree), read and routed by the switchboard. Nothing may throw, and no
# record may reach a connection it is not for.
ruraze_fuzz_target(router ${CMAKE_CURRENT_LIST_DIR}/router_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/devkit/router/Switchboard.cpp
  ${PROJECT_SOURCE_DIR}/devkit/router/FeedRecord.cpp
  ${PROJECT_SOURCE_DIR}/devkit/router/EnvelopeScanner.cpp
  ${PROJECT_SOURCE_DIR}/devkit/router/RecordSlicer.cpp)
