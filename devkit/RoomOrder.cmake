# Fails when a room of the developer kit includes a header of a room above
# it: includes run one way, from the command line down to the helpers, and
# the logging stand-in includes no room at all. Run as
#   cmake -DDEVKIT_DIR=<source>/devkit -P RoomOrder.cmake
# The rooms, from the bottom up (the order their libraries link in):
set(rooms common router client trace demo cli)

if(NOT DEVKIT_DIR)
  message(FATAL_ERROR "room order: DEVKIT_DIR is not set")
endif()

set(problems "")
set(checked 0)
set(below "")
foreach(room loglib ${rooms})
  file(GLOB sources "${DEVKIT_DIR}/${room}/*.h" "${DEVKIT_DIR}/${room}/*.cpp")
  if(NOT sources)
    message(FATAL_ERROR "room order: no sources in ${DEVKIT_DIR}/${room}")
  endif()
  list(APPEND below ${room})
  list(JOIN below ", " allowed)
  foreach(source ${sources})
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${source}" includes REGEX "^#include \"devkit/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"devkit/([^/\"]+)/.*" "\\1" target "${line}")
      list(FIND below ${target} at)
      if(at EQUAL -1)
        list(APPEND problems "${source}: ${line} (room ${room} may include only ${allowed})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "room order: includes that run upwards:\n${text}")
endif()
message(STATUS "room order: ${checked} files, every include runs downwards")
