# velmira_test(<name> SOURCES <files...> LIBS <libraries...>)
# One GoogleTest executable; every test case is its own ctest entry, so that
# ctest -j spreads them over the cores. Tests find the built programs through
# VELMIRA_BIN (a macro and an environment variable) and the source tree
# through the VELMIRA_SOURCE macro.
function(velmira_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELMIRA_BIN="${CMAKE_BINARY_DIR}/bin"
    VELMIRA_SOURCE="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # One variable only: a list would be split by the discovery script. The
  # source tree reaches the tests as the VELMIRA_SOURCE macro.
  set(env "VELMIRA_BIN=${CMAKE_BINARY_DIR}/bin")
  if(T_LABELS)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  endif()
endfunction()
