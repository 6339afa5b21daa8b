# tolvia_library(NAME SOURCES a.cpp ... DEPS target ...)
function(tolvia_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# tolvia_test(NAME SOURCES a_test.cpp ... DEPS target ... [LABELS services])
# Tests labelled "services" need the local cloud services (scripts/services up).
function(tolvia_test name)
  cmake_parse_arguments(A "SERIAL" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} tolvia_testsupport GTest::gmock GTest::gtest_main)
  set(_labels unit)
  if(A_LABELS)
    set(_labels ${A_LABELS})
  endif()
  # SERIAL: tests that read the shared local queue for their own messages run
  # alone, so no other suite's reader hides a message they wait for.
  set(_serial FALSE)
  if(A_SERIAL)
    set(_serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${_labels}"
               ENVIRONMENT "TOLVIA_SERVICES_ENV=${TOLVIA_SERVICES_ENV}"
               RUN_SERIAL ${_serial})
endfunction()
