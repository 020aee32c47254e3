# mb_warnings(target): the project's warning set, applied to our own targets only.
function(mb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers)
  if(MB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# mb_library(name folder): one static library per folder, sources found by glob so that
# adding a file needs no build-file edit.
function(mb_library name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  mb_warnings(${name})
endfunction()

# mb_test_suite(name folder libs...): one GoogleTest executable per test folder.
function(mb_test_suite name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
  # The headers nearly every test file reads, parsed once for all the engine's suites (a header set
  # of its own per suite would cost more to build than a suite of a few files saves). The tools'
  # suites use neither the engine's log nor its maths.
  if(NOT name MATCHES "^test_tools_")
    if(TARGET test_engine_core AND NOT name STREQUAL "test_engine_core")
      target_precompile_headers(${name} REUSE_FROM test_engine_core)
    else()
      target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <spdlog/spdlog.h> <glm/glm.hpp>
                                <glm/gtc/quaternion.hpp> <algorithm> <chrono> <filesystem> <fstream>
                                <functional> <map> <memory> <optional> <string> <thread> <vector>)
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # The data files as the program finds them in a build tree: the source tree's, not a folder above.
  target_compile_definitions(${name} PRIVATE MB_SOURCE_ASSET_DIR="${PROJECT_SOURCE_DIR}/assets")
  mb_warnings(${name})
  # A release build optimises what it ships, not the tests' own code: compiled unoptimised, the suites
  # build in little more than half the time and run as fast (the code under test keeps its level).
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O0>)
  # Tests that read back what a window drew take the display one at a time: under a shared X server
  # another test's window over theirs can spoil the pixels they read.
  if(DEFINED MB_DISPLAY_TESTS_${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${MB_DISPLAY_TESTS_${name}}"
                         PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy" RESOURCE_LOCK display)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${MB_DISPLAY_TESTS_${name}}"
                         PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
  endif()
endfunction()
