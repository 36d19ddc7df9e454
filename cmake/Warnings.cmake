# Warnings for the suite's own targets (third-party headers come in as system includes).
function(quendrix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
