# The developer kit's tool, driven as a person would: child processes of the
# built `ruraze`, scripted loopback peers in Python. The interpreter is the
# host's own, named by its path: a target would be run under the cross
# build's emulator. The scripts run the tool under that emulator themselves
# (RURAZE_EMULATOR), and a test passes only on the script's closing line, so
# a script that never ran cannot pass.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET ruraze)
  set(devkit_e2e ${CMAKE_CURRENT_LIST_DIR}/devkit)
  set(devkit_env "PYTHONDONTWRITEBYTECODE=1")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND devkit_env "RURAZE_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  add_test(NAME devkit_send_exit_codes
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/send_exit_codes.py $<TARGET_FILE:ruraze>)
  add_test(NAME devkit_monitor_json
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/monitor_json.py $<TARGET_FILE:ruraze>)
  add_test(NAME devkit_send_plugin_version
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/send_plugin_version.py $<TARGET_FILE:ruraze>
                   $<TARGET_FILE:RUrazeBusiness>)
  add_test(NAME devkit_demo
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/demo_flow.py $<TARGET_FILE:ruraze> $<TARGET_FILE:RUrazeBusiness>)
  add_test(NAME devkit_cli_usage
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/cli_usage.py $<TARGET_FILE:ruraze> $<TARGET_FILE:RUrazeBusiness>
                   ${PROJECT_VERSION})
  add_test(NAME devkit_host_status
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/host_status.py $<TARGET_FILE:ruraze> $<TARGET_FILE:RUrazeBusiness>)
  add_test(NAME devkit_scenario_check
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/scenario_check.py $<TARGET_FILE:ruraze>
                   $<TARGET_FILE:RUrazeBusiness> ${PROJECT_SOURCE_DIR})
  add_test(NAME devkit_demo_outputs
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/demo_outputs.py $<TARGET_FILE:ruraze>
                   $<TARGET_FILE:RUrazeBusiness> ${PROJECT_SOURCE_DIR})
  add_test(NAME devkit_render_geometry
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/render_geometry.py $<TARGET_FILE:ruraze>)
  add_test(NAME devkit_replay_flow
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/replay_flow.py $<TARGET_FILE:ruraze> $<TARGET_FILE:RUrazeBusiness>)
  add_test(NAME devkit_router_restart
           COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/router_restart.py $<TARGET_FILE:ruraze>)
  set_tests_properties(devkit_send_exit_codes devkit_monitor_json devkit_send_plugin_version devkit_demo
                       devkit_cli_usage devkit_host_status devkit_scenario_check devkit_demo_outputs
                       devkit_render_geometry devkit_replay_flow devkit_router_restart
                       PROPERTIES TIMEOUT 180 ENVIRONMENT "${devkit_env}"
                                  PASS_REGULAR_EXPRESSION "[1-9][0-9]* passed, 0 failed")
endif()
