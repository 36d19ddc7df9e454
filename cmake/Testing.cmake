# Test helpers: every test program is registered with ctest.
find_package(GTest REQUIRED)
include(GoogleTest)

set(QUENDRIX_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests)
# Helpers every test may use (FreePort.h: loopback ports of the test's own).
set(QUENDRIX_TEST_SUPPORT_DIR ${QUENDRIX_TEST_DATA_DIR}/support)

# quendrix_add_gtest(name SOURCES a.cpp ... LIBS lib ...)
function(quendrix_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE QUENDRIX_TEST_DATA_DIR="${QUENDRIX_TEST_DATA_DIR}")
  target_include_directories(${name} PRIVATE ${QUENDRIX_TEST_SUPPORT_DIR})
  quendrix_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "QUENDRIX_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
endfunction()

# quendrix_add_qttest(name [XVFB] [PARTS n] SOURCES a.cpp ... LIBS lib ...): a QtTest
# program run offscreen, or with XVFB on an X server of its own (Xvfb). With
# PARTS, ctest runs it as n tests name_part1 ... name_partn, each running its
# share of the test functions (testparts.h; the program's main calls
# testsupport::execPart), so that each stays well inside its time bound.
function(quendrix_add_qttest name)
  cmake_parse_arguments(ARG "XVFB" "PARTS" "SOURCES;LIBS" ${ARGN})
  find_package(Qt5 REQUIRED COMPONENTS Core Test)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  target_compile_definitions(${name} PRIVATE QUENDRIX_TEST_DATA_DIR="${QUENDRIX_TEST_DATA_DIR}")
  target_include_directories(${name} PRIVATE ${QUENDRIX_TEST_SUPPORT_DIR})
  quendrix_warnings(${name})
  if(ARG_XVFB)
    find_program(XVFB Xvfb REQUIRED)
    set(command bash ${CMAKE_SOURCE_DIR}/scripts/xvfb-run-test.sh $<TARGET_FILE:${name}>)
    set(environment "QUENDRIX_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  else()
    set(command ${name})
    set(environment "QT_QPA_PLATFORM=offscreen;QUENDRIX_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  endif()
  if(SANITIZE)
    list(APPEND environment "${QUENDRIX_QT_LSAN_OPTIONS}")
  endif()
  if(TSAN)
    # Reports of hand-offs that only uninstrumented Qt orders (see the file).
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-qt.supp")
    # Their reports need a person's judgement, so the tree builds them only
    # when asked by name (ninja tst_...), before a run by hand (ctest -R).
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  # Label "qt": a ThreadSanitizer tree leaves these out (uninstrumented Qt
  # orders its own hand-offs, which the tool cannot see).
  if(ARG_PARTS)
    foreach(part RANGE 1 ${ARG_PARTS})
      add_test(NAME ${name}_part${part} COMMAND ${command})
      set_tests_properties(${name}_part${part} PROPERTIES TIMEOUT 300
        ENVIRONMENT "${environment};QUENDRIX_TEST_PART=${part}/${ARG_PARTS}" LABELS qt)
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "${environment}" LABELS qt)
  endif()
endfunction()

# quendrix_tests_run_qt_programs(test ...): tests that start a Qt program of
# the tree (the workbench, the watcher server) themselves or through a script.
# In a sanitizer tree those programs read the same Qt leak suppressions as the
# Qt test programs. Call it after the tests' own ENVIRONMENT is set.
function(quendrix_tests_run_qt_programs)
  if(SANITIZE)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "${QUENDRIX_QT_LSAN_OPTIONS}")
  endif()
endfunction()

# quendrix_add_fuzzer(name [STREAM] SOURCES a.cpp ... LIBS lib ... CORPUS dir)
# The sources define LLVMFuzzerTestOneInput. With BUILD_FUZZ (clang) this is a
# libFuzzer program; otherwise it is linked with a replay driver and ctest runs
# it over the committed corpus, so the harness always builds and its corpus
# always passes. STREAM: the input is a stream or a file of any length, so
# scripts/fuzz.sh lets it grow far past the corpus's largest input.
function(quendrix_add_fuzzer name)
  cmake_parse_arguments(ARG "STREAM" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(BUILD_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(kind "sized")
    if(ARG_STREAM)
      set(kind "stream")
    endif()
    set_property(GLOBAL APPEND PROPERTY QUENDRIX_FUZZERS "${name}\t${kind}\t${ARG_CORPUS}")
  else()
    add_executable(${name} ${ARG_SOURCES} ${QUENDRIX_TEST_DATA_DIR}/fuzz_replay_main.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  quendrix_warnings(${name})
  if(ARG_CORPUS)
    # -runs=0 makes libFuzzer only replay the corpus (and write nothing into it).
    set(replay_args "")
    if(BUILD_FUZZ)
      set(replay_args -runs=0)
    endif()
    add_test(NAME ${name}_corpus COMMAND ${name} ${replay_args} ${ARG_CORPUS})
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# In a BUILD_FUZZ tree: the target `fuzzers` builds every harness, and
# fuzzers.txt in the build folder lists them, one a line: name, "stream" or
# "sized", corpus folder (tab-separated). Called once all tests exist.
function(quendrix_write_fuzzers)
  if(NOT BUILD_FUZZ)
    return()
  endif()
  get_property(entries GLOBAL PROPERTY QUENDRIX_FUZZERS)
  set(text "")
  set(targets "")
  foreach(entry IN LISTS entries)
    string(APPEND text "${entry}\n")
    string(REGEX REPLACE "\t.*" "" target "${entry}")
    list(APPEND targets ${target})
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${text}")
  add_custom_target(fuzzers)
  if(targets)
    add_dependencies(fuzzers ${targets})
  endif()
endfunction()

# quendrix_tests_start_programs(regex ...): the ctest names of tests that start
# a program of this build as a child process. A cross build runs those only
# where the kernel hands the target's programs to the emulator by itself;
# scripts/test-armhf.sh leaves them out where it cannot arrange that. Name
# every such test here, next to where it is added.
function(quendrix_tests_start_programs)
  set_property(GLOBAL APPEND PROPERTY QUENDRIX_PROGRAM_TESTS ${ARGN})
endfunction()

# Writes those names as one regular expression to
# tests-starting-programs.txt in the build folder; called once all tests exist.
function(quendrix_write_program_tests)
  get_property(patterns GLOBAL PROPERTY QUENDRIX_PROGRAM_TESTS)
  list(JOIN patterns "|" regex)
  file(WRITE ${CMAKE_BINARY_DIR}/tests-starting-programs.txt "${regex}\n")
endfunction()

# The tests' home: ctest reads this file before it runs any test, and every
# test inherits HOME and the XDG folders of the user's files in the build
# tree, so that no test reads or writes the user's own settings, caches or
# data, whatever a program or library of the test keeps there. A test that
# needs a clean home still makes one of its own, under QUENDRIX_TEST_HOME
# (the same folder) where it can, so that a test killed before its end
# leaves it in the build tree, not in /tmp. D-Bus is pointed at a bus
# that is never there: a program under Xvfb would otherwise start a session
# bus of its own (autolaunch), which outlives the test and leaves its
# address under ~/.dbus. A test that wants a bus starts one itself.
function(quendrix_test_home)
  set(home ${CMAKE_BINARY_DIR}/test-home)
  set(file ${CMAKE_BINARY_DIR}/test-home.cmake)
  file(WRITE ${file} "file(MAKE_DIRECTORY \"${home}/config\" \"${home}/data\" \"${home}/cache\" \"${home}/state\")
set(ENV{HOME} \"${home}\")
set(ENV{XDG_CONFIG_HOME} \"${home}/config\")
set(ENV{XDG_DATA_HOME} \"${home}/data\")
set(ENV{XDG_CACHE_HOME} \"${home}/cache\")
set(ENV{XDG_STATE_HOME} \"${home}/state\")
set(ENV{QUENDRIX_TEST_HOME} \"${home}\")
set(ENV{DBUS_SESSION_BUS_ADDRESS} \"unix:path=${home}/no-session-bus\")
")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
quendrix_test_home()
