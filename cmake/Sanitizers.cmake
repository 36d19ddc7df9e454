if(SANITIZE AND TSAN)
  message(FATAL_ERROR "SANITIZE and TSAN cannot be combined")
endif()
if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Qt's platform plugin keeps what it allocates at start-up until the
  # process ends: the leak checker's options for every Qt program of the tree
  # (tests, and the tools the build runs) suppress those leaks alone (what the
  # suppressed objects hold is then not reported either).
  set(QUENDRIX_QT_LSAN_OPTIONS
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-qt-platform.supp:print_suppressions=0")
endif()
if(TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(BUILD_FUZZ)
  # A fuzzing tree: every library gets coverage feedback and sanitizer checks,
  # so the fuzzer sees inside the parsers and not only inside its harness.
  # Undefined behaviour ends the run like a crash, so libFuzzer keeps the
  # input; recovered, it would print a line and fuzz on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
