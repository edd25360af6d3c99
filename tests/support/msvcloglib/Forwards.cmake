# Writes lld-link's /export options that forward each name of a GNU-built
# library's export list (EXPORTS, as its link's --output-def wrote it) to
# TARGET_DLL. Run as: cmake -DEXPORTS=... -DOUTPUT=... -DTARGET_DLL=... -P
file(STRINGS ${EXPORTS} lines)
set(options "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+([A-Za-z_?@$][^ \t]*)")
    set(name ${CMAKE_MATCH_1})
    string(APPEND options "/export:${name}=${TARGET_DLL}.${name}\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no export found in ${EXPORTS}")
endif()
file(WRITE ${OUTPUT} "${options}")
