# Warnings for the suite's own targets (third-party headers come in as system includes).
function(quendrix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC notes on ARM that the passing of some arguments changed in GCC 7.1;
    # that matters only beside objects built by an older compiler.
    target_compile_options(${target} PRIVATE -Wno-psabi)
  endif()
endfunction()
