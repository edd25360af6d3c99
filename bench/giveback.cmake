# The stall a give-back of free memory causes a neighbour thread that
# allocates in a loop; built on both platforms, it stands on the os seam only.
add_executable(bench_giveback_stall ${CMAKE_CURRENT_LIST_DIR}/GiveBackStallBench.cpp)
target_link_libraries(bench_giveback_stall PRIVATE ruraze_os)
ruraze_warnings(bench_giveback_stall)
