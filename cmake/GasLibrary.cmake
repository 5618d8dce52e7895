# Build functions shared by every library of the program.
#
# gas_warnings(target...): the warning set of all our code, tests and tools included; with the
# environment variable CI set (as the CI run does) every warning fails the build.
#
# gas_library(NAME [SOURCES files...] [MODULES modules...] [LIBS libs...] [TESTS files...]
#             [TEST_LIBS libs...]):
# a static library with public headers in include/ and private ones in src/. Without
# SOURCES or MODULES it takes src/**.cpp, without TESTS tests/**.cpp, so a library still growing may
# leave its lists to the glob. When tests are on, the tests become one GoogleTest executable
# NAME_tests that sees src/ (internal headers), tests/ and the shared test support
# (gas-core/tests/support/matchers.hpp as <support/matchers.hpp>).
#
# gas_module(NAME SOURCES files... [LIBS libs...]): one module of a library as an object
# library, for a library made of several modules whose walls the build should show; link the
# modules into the library with gas_library(... MODULES module...).

set(GAS_TEST_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR}/../gas-core/tests)

function(gas_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
      # g++ 12 at -O3 reports a false overlap inside std::string's own copy (its bug 105329);
      # it stays a warning so that it does not fail the release build.
      target_compile_options(${target} PRIVATE -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-error=restrict>)
    endif()
  endforeach()
endfunction()

function(gas_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  gas_warnings(${name})
endfunction()

function(gas_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;MODULES;LIBS;TESTS;TEST_LIBS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT ARG_SOURCES AND NOT ARG_MODULES)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_MODULES} ${ARG_LIBS})
  gas_warnings(${name})
  if(GAS_BUILD_TESTS)
    set(tests ${ARG_TESTS})
    if(NOT ARG_TESTS)
      file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    endif()
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_LIBS} GTest::gmock GTest::gtest_main)
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                               ${CMAKE_CURRENT_SOURCE_DIR}/tests ${GAS_TEST_SUPPORT_DIR})
      gas_warnings(${name}_tests)
      # Test tables name only the fields a case is about; the rest keep their defaults.
      target_compile_options(${name}_tests PRIVATE -Wno-missing-field-initializers)
      target_compile_definitions(${name}_tests PRIVATE
        GAS_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        GAS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "GAS_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    endif()
  endif()
endfunction()
