# Qt programs want a runtime folder of their own (XDG_RUNTIME_DIR, mode 0700)
# and print "XDG_RUNTIME_DIR not set" at every start without one. A machine
# without a login session (CI, a fresh root, a plain ssh or sudo shell) has
# none, so the tree keeps one: for the Qt programs the build runs, and for the
# tests when the environment sets none.
set(QUENDRIX_RUNTIME_DIR ${CMAKE_BINARY_DIR}/runtime)
file(MAKE_DIRECTORY ${QUENDRIX_RUNTIME_DIR})
file(CHMOD ${QUENDRIX_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The start of a build step's command line that runs a Qt program of the tree:
# the runtime folder and, in a sanitizer tree, the Qt leak suppressions.
set(QUENDRIX_RUN_QT_TOOL ${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${QUENDRIX_RUNTIME_DIR})
if(SANITIZE)
  list(APPEND QUENDRIX_RUN_QT_TOOL ${QUENDRIX_QT_LSAN_OPTIONS})
endif()

# ctest reads this file before it runs any test: the tests inherit the folder.
function(quendrix_test_runtime_dir)
  set(file ${CMAKE_BINARY_DIR}/test-runtime-dir.cmake)
  file(WRITE ${file} "if(\"\$ENV{XDG_RUNTIME_DIR}\" STREQUAL \"\")
  file(MAKE_DIRECTORY \"${QUENDRIX_RUNTIME_DIR}\")
  file(CHMOD \"${QUENDRIX_RUNTIME_DIR}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(ENV{XDG_RUNTIME_DIR} \"${QUENDRIX_RUNTIME_DIR}\")
endif()
")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
