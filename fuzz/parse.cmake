ruraze_fuzz_target(parse parse_fuzz.cpp)
