# On Linux every test runs in a network namespace of its own (loopback up), so two suites on one
# machine never share an address; WRAP commands run inside it.
if(NOT WIN32)
  set(ZORVIK_OWN_NETNS sh ${CMAKE_SOURCE_DIR}/tests/support/in-own-netns.sh)
endif()
# Every test run is strict: a broken contract check (lib/core/ContractCheck.h) stops the test.
set(ZORVIK_TEST_ENVIRONMENT "ZORVIK_STRICT_CONTRACTS=1;ZORVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ZORVIK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# zorvik_add_test(NAME SOURCES a.cpp ... LIBS lib ... [TIMEOUT s] [WRAP cmd ...] [LABELS l ...])
# One QtTest (or plain) executable per unit; runs offscreen with a private runtime dir and
# never touches the real settings (tests set their own settings path).
function(zorvik_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;WRAP;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  if(WIN32)
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/windows/JsonInQtTest.h)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${ZORVIK_OWN_NETNS} ${T_WRAP} $<TARGET_FILE:${name}>)
  math(EXPR qt_timeout "${T_TIMEOUT} * 1000 - 5000")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${qt_timeout};${ZORVIK_TEST_ENVIRONMENT};XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data/${name}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
