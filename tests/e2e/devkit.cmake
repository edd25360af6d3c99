# The developer kit's tool, driven as a person would: child processes of the
# built `ruraze`, scripted loopback peers in Python.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET ruraze)
  set(devkit_e2e ${CMAKE_CURRENT_LIST_DIR}/devkit)
  add_test(NAME devkit_send_exit_codes
           COMMAND Python3::Interpreter ${devkit_e2e}/send_exit_codes.py $<TARGET_FILE:ruraze>)
  add_test(NAME devkit_monitor_json
           COMMAND Python3::Interpreter ${devkit_e2e}/monitor_json.py $<TARGET_FILE:ruraze>)
  add_test(NAME devkit_send_plugin_version
           COMMAND Python3::Interpreter ${devkit_e2e}/send_plugin_version.py $<TARGET_FILE:ruraze>
                   $<TARGET_FILE:RUrazeBusiness>)
  add_test(NAME devkit_demo
           COMMAND Python3::Interpreter ${devkit_e2e}/demo_flow.py $<TARGET_FILE:ruraze> $<TARGET_FILE:RUrazeBusiness>)
  set_tests_properties(devkit_send_exit_codes devkit_monitor_json devkit_send_plugin_version devkit_demo
                       PROPERTIES TIMEOUT 120 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endif()
