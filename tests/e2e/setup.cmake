# scripts/deb-src.sh, which scripts/setup.sh runs as root on the machine's
# /etc/apt, run here on made-up apt folders.
find_package(Python3 COMPONENTS Interpreter)
find_program(RURAZE_BASH bash)
if(Python3_Interpreter_FOUND AND RURAZE_BASH AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME setup_deb_src
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/setup/deb_src.py ${PROJECT_SOURCE_DIR}/scripts/deb-src.sh)
  set_tests_properties(setup_deb_src PROPERTIES TIMEOUT 60 PASS_REGULAR_EXPRESSION "[1-9][0-9]* passed, 0 failed")
endif()
