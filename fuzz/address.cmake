# Channel addresses: any text must parse without fault, and what parses as an
# address must keep its parts.
ruraze_fuzz_target(address ${CMAKE_CURRENT_LIST_DIR}/address_fuzz.cpp)
