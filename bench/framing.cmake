add_executable(bench_framing FramingBench.cpp)
target_link_libraries(bench_framing PRIVATE ruraze_framework ruraze::benchmark)
ruraze_warnings(bench_framing)
