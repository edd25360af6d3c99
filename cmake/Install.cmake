# What `cmake --install` lays out.
#
# The developer kit, the default: the `ruraze` tool in PREFIX/bin with the
# demo's scenario and the plug-in's configuration folder beside it, as in the
# build tree, and the logging stand-in and the plug-in library in PREFIX/lib,
# where the tool finds them ($ORIGIN/../lib). On Windows every program and DLL
# goes to PREFIX/bin, where Windows looks for a program's DLLs.
#
# The package a platform installs, only with `--component platform`:
# the plug-in library stripped, its debug information in a file beside it that
# a debugger finds through the library's debug link, an example conf folder
# and INSTALL.txt, all at the top of the prefix. scripts/package.sh installs it
# into dist/RUrazeBusiness-<version>-<target> and zips it.

set_target_properties(ruraze PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
install(TARGETS ruraze LogLibrary RUrazeBusiness
  RUNTIME DESTINATION bin COMPONENT devkit
  LIBRARY DESTINATION lib COMPONENT devkit
  # Import libraries of the DLLs: nothing of the kit links them.
  ARCHIVE DESTINATION lib COMPONENT devkit_import_libraries EXCLUDE_FROM_ALL)
install(FILES devkit/demo/meeting-room.json devkit/demo/scenario.schema.json
  DESTINATION bin COMPONENT devkit)
install(DIRECTORY devkit/demo/conf DESTINATION bin COMPONENT devkit)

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
