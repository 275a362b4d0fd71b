# qadb_warnings(target): the project's warning set; errors with QADB_WERROR (CI turns it on).
function(qadb_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QADB_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion
                                             $<$<BOOL:${QADB_WERROR}>:-Werror>)
  endif()
endfunction()
