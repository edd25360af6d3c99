# Run by `cmake --install` (component platform): installs the plug-in library
# stripped, with its debug information in LIBRARY.debug beside it and a debug
# link (.gnu_debuglink: that file's name and checksum) in the library, so that
# gdb and objdump find the file beside the library, in a .debug folder there,
# or under /usr/lib/debug. Both are made from the build's own library each
# time, so installing twice never strips a stripped file.
# Expects ruraze_library, ruraze_objcopy and ruraze_objdump.
get_filename_component(library_name "${ruraze_library}" NAME)
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(stripped "${destination}/${library_name}")
set(debug_file "${stripped}.debug")
file(MAKE_DIRECTORY "${destination}")

message(STATUS "Installing: ${debug_file}")
execute_process(COMMAND "${ruraze_objcopy}" --only-keep-debug "${ruraze_library}" "${debug_file}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${ruraze_objdump}" -h "${debug_file}" OUTPUT_VARIABLE sections
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT sections MATCHES "\\.debug_info")
  message(FATAL_ERROR "${ruraze_library} has no debug information to keep: "
                      "package a build with -g (the default or the win32 preset)")
endif()
file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

message(STATUS "Installing: ${stripped} (stripped, linked to ${library_name}.debug)")
execute_process(COMMAND "${ruraze_objcopy}" --strip-all "--add-gnu-debuglink=${debug_file}"
                        "${ruraze_library}" "${stripped}"
                COMMAND_ERROR_IS_FATAL ANY)
# The build's library finds the build tree's logging library through its
# run-time path; the installed one is the host's to find (loaded before the
# plug-in, or on the host's library path), never in a folder of the build
# machine or, through an empty entry, in the host's working folder.
if(NOT library_name MATCHES "\\.dll$")
  file(RPATH_REMOVE FILE "${stripped}")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${stripped}" "${debug_file}")
