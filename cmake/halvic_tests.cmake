# Every test carries a label saying what kind it is, so that the suite runs in pieces
# (`ctest -L unit`): unit, end-to-end, fault, gui, packaging, bench; and windows besides, for every
# test of the Windows build.

# halvic_add_gtest(TARGET LABEL [ARGS...] [SLOW PATTERN...]): registers the GoogleTest program
# TARGET with ctest, labelled LABEL. Built for this system, each test case is a ctest test of its
# own; those that SLOW names (GoogleTest filter patterns, such as Suite.Name or Suite.Prefix*) are
# labelled slow as well, so that `ctest -L unit -LE slow` stays quick. Cross-built for Windows, the
# program is one ctest test, run once under Wine (halvic_wine_test): starting Wine for every case
# would cost seconds each.
function(halvic_add_gtest target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SLOW")
  if(CMAKE_CROSSCOMPILING)
    # The programs under test are optimised as shipped; the tests around them need not be, and
    # build in half the time.
    target_compile_options(${target} PRIVATE -O1)
    halvic_wine_test(windows.${target} ${label} ${CMAKE_CROSSCOMPILING_EMULATOR}
                     $<TARGET_FILE:${target}> ${arg_UNPARSED_ARGUMENTS})
  elseif(arg_SLOW)
    # The program is discovered twice, the quick cases and the slow ones. Discovery cannot pass a
    # list of labels through to the cases it finds, so a file that ctest reads after the cases are
    # added gives the slow ones theirs.
    include(GoogleTest)
    list(JOIN arg_SLOW ":" slow)
    gtest_discover_tests(${target} EXTRA_ARGS ${arg_UNPARSED_ARGUMENTS} TEST_FILTER -${slow}
                         PROPERTIES LABELS ${label})
    gtest_discover_tests(${target} EXTRA_ARGS ${arg_UNPARSED_ARGUMENTS} TEST_FILTER ${slow}
                         TEST_LIST ${target}_SLOW_TESTS)
    set(labels ${CMAKE_CURRENT_BINARY_DIR}/${target}_slow_labels.cmake)
    file(WRITE ${labels}
         "if(${target}_SLOW_TESTS)\n"
         "  set_tests_properties(\${${target}_SLOW_TESTS} PROPERTIES LABELS \"${label};slow\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
  else()
    include(GoogleTest)
    gtest_discover_tests(${target} EXTRA_ARGS ${arg_UNPARSED_ARGUMENTS} PROPERTIES LABELS ${label})
  endif()
endfunction()

# halvic_end_to_end_test(TARGET LABEL [SEAMED] SOURCE... [SLOW PATTERN...]): a GoogleTest program that runs
# the built halvic (its path in HALVIC_BIN, the source tree in HALVIC_SOURCE_DIR), registered as
# halvic_add_gtest() does.
function(halvic_end_to_end_test target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SEAMED" "" "SLOW")
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE halvic_test_support GTest::gtest_main)
  # SEAMED: HALVIC_BIN is halvic's test variant, whose seams reach faults, and HALVIC_SHIPPED_BIN
  # the program itself, which the seams' variables must leave as it is.
  if(arg_SEAMED)
    set(bin "$<TARGET_FILE:halvic-seamed>")
  else()
    set(bin "$<TARGET_FILE:halvic>")
  endif()
  target_compile_definitions(${target} PRIVATE
    HALVIC_BIN="${bin}" HALVIC_SHIPPED_BIN="$<TARGET_FILE:halvic>"
    HALVIC_SEAMED_BIN="$<TARGET_FILE:halvic-seamed>" HALVIC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${target} halvic halvic-seamed)
  halvic_target_flags(${target})
  halvic_add_gtest(${target} ${label} SLOW ${arg_SLOW})
endfunction()

# halvic_wine_test(NAME LABEL COMMAND...): a test of the Windows build, labelled windows and
# LABEL. COMMAND runs quietly under Wine, in a copy of the Wine prefix that the test
# windows.wine_prefix makes once per ctest run (wineboot takes longer than copying, and a prefix
# of its own per test would leave a gigabyte each behind). The copy goes when the test passes and
# stays, for a look, when it fails.
function(halvic_wine_test name label)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/wine/wine_prefix.sh copy ${HALVIC_WINE_BASE}
                   ${CMAKE_BINARY_DIR}/wine/${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml="
    FIXTURES_REQUIRED wine_prefix LABELS "windows;${label}" TIMEOUT 300)
endfunction()

# The Wine prefix the tests copy: made before the first test of a run that needs it, removed after
# the last.
if(BUILD_TESTING AND CMAKE_CROSSCOMPILING)
  set(HALVIC_WINE_BASE ${CMAKE_BINARY_DIR}/wine/base)
  set(script ${PROJECT_SOURCE_DIR}/tests/wine/wine_prefix.sh)
  add_test(NAME windows.wine_prefix COMMAND ${script} make ${HALVIC_WINE_BASE})
  add_test(NAME windows.wine_prefix_removed COMMAND ${script} remove ${HALVIC_WINE_BASE})
  set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix
    ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=" LABELS windows TIMEOUT 300)
  set_tests_properties(windows.wine_prefix_removed PROPERTIES FIXTURES_CLEANUP wine_prefix
                       LABELS windows)
endif()
