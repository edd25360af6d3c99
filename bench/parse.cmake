add_executable(bench_parse ParseBench.cpp)
target_link_libraries(bench_parse PRIVATE ruraze_framework ruraze::benchmark)
ruraze_warnings(bench_parse)
