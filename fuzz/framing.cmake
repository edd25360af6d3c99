ruraze_fuzz_target(framing framing_fuzz.cpp)
