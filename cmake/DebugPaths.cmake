# Debug information names the sources relative to the tree: "./business/..."
# for the sources, "./build/<preset>/..." for what the build generates and as
# each compile unit's folder. gdb started in any checkout of the tree then
# finds the sources through its working folder, without a substitute-path,
# and the library and its debug file name no folder of the build machine.
# The build folder's mapping comes last, since GCC and clang take the last
# one that matches and the build folder usually lies inside the tree.
file(RELATIVE_PATH ruraze_binary_in_tree "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
if(NOT MSVC)
  add_compile_options("-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=."
                      "-fdebug-prefix-map=${PROJECT_BINARY_DIR}=./${ruraze_binary_in_tree}")
endif()
