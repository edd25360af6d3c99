# Warnings for the project's own targets (third-party headers are SYSTEM).
function(ruraze_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${RURAZE_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
      $<$<BOOL:${RURAZE_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()
