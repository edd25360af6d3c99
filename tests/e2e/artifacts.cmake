# The plug-in library's export and import tables, read with objdump.
find_package(Python3 COMPONENTS Interpreter)
find_program(RURAZE_OBJDUMP NAMES ${CMAKE_OBJDUMP} objdump)
if(Python3_Interpreter_FOUND AND RURAZE_OBJDUMP)
  add_test(NAME library_tables
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/artifacts/library_tables.py ${RURAZE_OBJDUMP}
                   $<TARGET_FILE:RUrazeBusiness>)
  set_tests_properties(library_tables PROPERTIES PASS_REGULAR_EXPRESSION "1 passed, 0 failed")
endif()
