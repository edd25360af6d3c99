# What `cmake --install` lays out.
#
# The developer kit, the default, in the places the tools of the field use:
# `ruraze` on the PATH in PREFIX/bin, its man page in PREFIX/share/man/man1,
# its bash completion in PREFIX/share/bash-completion/completions (both made
# from the tool's help texts), and the demo's scenario, its schema and the
# plug-in's example conf folder in PREFIX/share/ruraze. The plug-in, loaded
# into the tool by the demo, finds its conf folder only beside the tool's
# real executable (or in the folder above), so on Linux the executable is
# PREFIX/lib/ruraze/ruraze, PREFIX/bin/ruraze links to it, and its conf is a
# link to PREFIX/share/ruraze/conf; the logging stand-in and the plug-in
# library are in PREFIX/lib, where the tool finds them ($ORIGIN/..). On
# Windows every program and DLL goes to PREFIX/bin, where Windows looks for a
# program's DLLs, with the conf folder beside them: the plug-in's rule needs
# it there and the kit makes no links on Windows.
#
# The package a platform installs, only with `--component platform`:
# the plug-in library stripped, its debug information in a file beside it that
# a debugger finds through the library's debug link, an example conf folder
# and INSTALL.txt, all at the top of the prefix. scripts/package.sh installs it
# into dist/RUrazeBusiness-<version>-<target> and zips it.

# Where the installed tool finds the rest, from its own folder; DemoInputs
# looks there before the build tree (on Windows the plug-in beside the tool).
if(WIN32)
  set(ruraze_tool_destination bin)
  target_compile_definitions(ruraze_devkit_demo PRIVATE
    RURAZE_INSTALLED_SCENARIO="../share/ruraze/meeting-room.json")
else()
  set(ruraze_tool_destination lib/ruraze)
  target_compile_definitions(ruraze_devkit_demo PRIVATE
    RURAZE_INSTALLED_SCENARIO="../../share/ruraze/meeting-room.json"
    RURAZE_INSTALLED_PLUGIN="../$<TARGET_FILE_NAME:RUrazeBusiness>")
endif()

set_target_properties(ruraze PROPERTIES INSTALL_RPATH "$ORIGIN/..")
install(TARGETS ruraze RUNTIME DESTINATION ${ruraze_tool_destination} COMPONENT devkit)
install(TARGETS LogLibrary RUrazeBusiness
  RUNTIME DESTINATION bin COMPONENT devkit
  LIBRARY DESTINATION lib COMPONENT devkit
  # Import libraries of the DLLs: nothing of the kit links them.
  ARCHIVE DESTINATION lib COMPONENT devkit_import_libraries EXCLUDE_FROM_ALL)
install(FILES devkit/demo/meeting-room.json devkit/demo/scenario.schema.json
  DESTINATION share/ruraze COMPONENT devkit)
if(WIN32)
  install(DIRECTORY devkit/demo/conf DESTINATION bin COMPONENT devkit)
else()
  install(DIRECTORY devkit/demo/conf DESTINATION share/ruraze COMPONENT devkit)
  install(CODE [[
    set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${prefix}/bin")
    foreach(link "bin/ruraze=../lib/ruraze/ruraze" "lib/ruraze/conf=../../share/ruraze/conf")
      string(REPLACE "=" ";" link "${link}")
      list(GET link 0 name)
      list(GET link 1 target)
      message(STATUS "Installing: ${prefix}/${name} -> ${target}")
      file(REMOVE "${prefix}/${name}")
      file(CREATE_LINK "${target}" "${prefix}/${name}" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/${name}")
    endforeach()]] COMPONENT devkit)

  # The man page and the bash completion, made from the tool's help texts
  # whenever the tool changes. Not in the cross build, whose tool runs only
  # under an emulator and whose prefix has no use for either.
  set(ruraze_man_page ${PROJECT_BINARY_DIR}/help-pages/ruraze.1)
  set(ruraze_completion ${PROJECT_BINARY_DIR}/help-pages/ruraze)
  add_custom_command(OUTPUT ${ruraze_man_page} ${ruraze_completion}
    COMMAND ${CMAKE_COMMAND} -E env --unset=RURAZE_LOG_LEVEL --unset=RURAZE_LOG_FILE --unset=RURAZE_LOG_STDERR
            ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:ruraze> -DMAN_PAGE=${ruraze_man_page}
            -DCOMPLETION=${ruraze_completion} -P ${CMAKE_CURRENT_LIST_DIR}/HelpPages.cmake
    DEPENDS ruraze ${CMAKE_CURRENT_LIST_DIR}/HelpPages.cmake
    COMMENT "Making ruraze's man page and bash completion from its help texts"
    VERBATIM)
  add_custom_target(ruraze_help_pages ALL DEPENDS ${ruraze_man_page} ${ruraze_completion})
  install(FILES ${ruraze_man_page} DESTINATION share/man/man1 COMPONENT devkit)
  install(FILES ${ruraze_completion} DESTINATION share/bash-completion/completions COMPONENT devkit)
endif()

if(WIN32)
  set(RURAZE_PACKAGE_TARGET win32)
else()
  set(RURAZE_PACKAGE_TARGET linux)
endif()
set(RURAZE_PACKAGE_NAME "RUrazeBusiness-${PROJECT_VERSION}-${RURAZE_PACKAGE_TARGET}")
configure_file(cmake/package/INSTALL-${RURAZE_PACKAGE_TARGET}.txt.in
               ${PROJECT_BINARY_DIR}/package/INSTALL.txt @ONLY)
# For scripts/package.sh and scripts/test-package.sh: the package's name, and
# where this build puts the library, the tool and the logging stand-in that a
# test host of the package is made of.
file(WRITE ${PROJECT_BINARY_DIR}/package/name.txt "${RURAZE_PACKAGE_NAME}\n")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/library.txt CONTENT "$<TARGET_FILE:RUrazeBusiness>\n")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/tool.txt CONTENT "$<TARGET_FILE:ruraze>\n")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/loglibrary.txt CONTENT "$<TARGET_FILE:LogLibrary>\n")
install(CODE "
  set(ruraze_library \"$<TARGET_FILE:RUrazeBusiness>\")
  set(ruraze_objcopy \"${CMAKE_OBJCOPY}\")
  set(ruraze_objdump \"${CMAKE_OBJDUMP}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/SplitDebugInfo.cmake\")"
  COMPONENT platform EXCLUDE_FROM_ALL)
install(DIRECTORY devkit/demo/conf DESTINATION . COMPONENT platform EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/package/INSTALL.txt DESTINATION . COMPONENT platform EXCLUDE_FROM_ALL)
