# What `cmake --install` lays out: the developer kit in a prefix of its own,
# run from there, and the package a platform installs (component platform),
# read with the toolchain's objdump. The scripts run Windows programs under
# the cross build's emulator themselves (RURAZE_EMULATOR), and a test passes
# only on the script's closing line.
find_package(Python3 COMPONENTS Interpreter)
find_program(RURAZE_OBJDUMP NAMES ${CMAKE_OBJDUMP} objdump)
if(Python3_Interpreter_FOUND AND RURAZE_OBJDUMP AND TARGET ruraze)
  set(package_e2e ${CMAKE_CURRENT_LIST_DIR}/package)
  add_test(NAME install_prefix
           COMMAND ${Python3_EXECUTABLE} ${package_e2e}/install_prefix.py ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
                   ${PROJECT_VERSION} ${RURAZE_PACKAGE_TARGET})
  add_test(NAME platform_package
           COMMAND ${Python3_EXECUTABLE} ${package_e2e}/package_check.py --objdump ${RURAZE_OBJDUMP}
                   --built $<TARGET_FILE:RUrazeBusiness> --source ${PROJECT_SOURCE_DIR} --version ${PROJECT_VERSION}
                   --install ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR})
  set(package_env "PYTHONDONTWRITEBYTECODE=1")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND package_env "RURAZE_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  set_tests_properties(install_prefix platform_package PROPERTIES
                       TIMEOUT 240 ENVIRONMENT "${package_env}" PASS_REGULAR_EXPRESSION "[1-9][0-9]* passed, 0 failed")
endif()
