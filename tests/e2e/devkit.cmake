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
  # devkit_NAME runs SCRIPT with the tool and ARGS.
  function(ruraze_devkit_test name script)
    add_test(NAME devkit_${name}
             COMMAND ${Python3_EXECUTABLE} ${devkit_e2e}/${script} $<TARGET_FILE:ruraze> ${ARGN})
    set_tests_properties(devkit_${name} PROPERTIES TIMEOUT 180 ENVIRONMENT "${devkit_env}"
                         PASS_REGULAR_EXPRESSION "[1-9][0-9]* passed, 0 failed")
  endfunction()
  set(plugin_library $<TARGET_FILE:RUrazeBusiness>)
  ruraze_devkit_test(send_exit_codes send_exit_codes.py)
  ruraze_devkit_test(monitor_json monitor_json.py)
  ruraze_devkit_test(send_plugin_version send_plugin_version.py ${plugin_library})
  ruraze_devkit_test(demo demo_flow.py ${plugin_library})
  ruraze_devkit_test(cli_usage cli_usage.py ${plugin_library} ${PROJECT_VERSION})
  ruraze_devkit_test(host_status host_status.py ${plugin_library})
  ruraze_devkit_test(scenario_check scenario_check.py ${plugin_library} ${PROJECT_SOURCE_DIR})
  ruraze_devkit_test(demo_outputs demo_outputs.py ${plugin_library} ${PROJECT_SOURCE_DIR})
  ruraze_devkit_test(render_geometry render_geometry.py)
  ruraze_devkit_test(render_pages render_pages.py)
  ruraze_devkit_test(replay_flow replay_flow.py ${plugin_library})
  ruraze_devkit_test(router_restart router_restart.py)
  ruraze_devkit_test(demo_inputs demo_inputs.py ${plugin_library})
  ruraze_devkit_test(start_order start_order.py ${plugin_library})
  ruraze_devkit_test(demo_guards demo_guards.py ${plugin_library})
  ruraze_devkit_test(host_name host_name.py ${plugin_library})
  ruraze_devkit_test(monitor_names monitor_names.py)
  ruraze_devkit_test(check_knowledge check_knowledge.py ${plugin_library} ${PROJECT_SOURCE_DIR})
  ruraze_devkit_test(cli_messages cli_messages.py)
endif()
