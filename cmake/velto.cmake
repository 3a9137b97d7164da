# Helpers shared by every module's CMakeLists.txt.
#
# A module is a folder with its own CMakeLists.txt that calls velto_library();
# folders are picked up by velto_add_subdirs(), so adding a module never means
# editing a parent file.

# Adds every immediate subfolder of the current source folder that has a
# CMakeLists.txt, in name order.
function(velto_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Outside CI, a module whose CMakeLists.txt names a source file that does not
# exist yet (someone is halfway through adding it) is left out with a warning
# instead of failing the whole configure for everyone else. CI stays strict.
function(velto_sources_missing out)
  set(missing "")
  foreach(src IN LISTS ARGN)
    if(IS_ABSOLUTE "${src}")
      set(path "${src}")
    else()
      set(path "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    string(FIND "${path}" "${PROJECT_BINARY_DIR}" in_build)
    if(NOT in_build EQUAL 0 AND NOT EXISTS "${path}")
      list(APPEND missing "${src}")
    endif()
  endforeach()
  if(missing AND NOT DEFINED ENV{CI})
    message(WARNING "${CMAKE_CURRENT_SOURCE_DIR}: skipped, missing ${missing}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Precompiled headers (VELTO_PCH, which the test build turns on). Nearly
# every library and test program is a single batch, so each used to read the
# standard library, fmt and GoogleTest afresh: a few seconds of each of some
# 130 compiles. Two host targets compile those headers once, and every library,
# program and test program reuses one of them. GCC takes a precompiled header
# only when it was made with the same code generation options and the same
# macros it reads, so the build compiles every object position-independent
# (the shared libraries and the Qt objects are anyway) and every target sees
# fmt's macros; a mismatch is an error (-Winvalid-pch), never a silent slower
# build.
set(VELTO_PCH_HEADERS
  <algorithm> <array> <atomic> <bit> <cerrno> <charconv> <chrono> <cmath> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <deque> <expected> <filesystem> <fstream> <functional> <limits>
  <map> <memory> <mutex> <optional> <set> <span> <sstream> <string> <string_view>
  <system_error> <thread> <type_traits> <unordered_map> <unordered_set> <utility> <variant>
  <vector> <fmt/format.h>)
function(velto_pch_host name)
  cmake_parse_arguments(ARG "TEST" "" "HEADERS;DEPS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_BINARY_DIR}/pch/pch_host.cpp)
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE fmt::fmt ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  if(ARG_TEST AND VELTO_SANITIZE)
    target_compile_options(${name} PRIVATE ${VELTO_TEST_SANITIZE_OPTIONS})
  endif()
endfunction()
function(velto_pch_hosts)
  if(NOT VELTO_PCH)
    return()
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp ${PROJECT_BINARY_DIR}/pch/pch_host.cpp COPYONLY)
  set(test_headers <gtest/gtest.h> <gmock/gmock.h>)
  velto_pch_host(velto_pch_base HEADERS ${VELTO_PCH_HEADERS})
  if(VELTO_TESTS)
    velto_pch_host(velto_pch_test TEST HEADERS ${VELTO_PCH_HEADERS} ${test_headers} DEPS GTest::gtest GTest::gmock)
  endif()
endfunction()

# Has <target> reuse the precompiled headers of velto_pch_<kind> (base or
# test) when the build makes them. They hold the standard library, fmt and
# GoogleTest alone: the program's own headers would bring their namespaces
# into sources that never included them, where a name of their own can meet
# one of the program's.
function(velto_use_pch name kind)
  if(NOT VELTO_PCH)
    return()
  endif()
  target_link_libraries(${name} PRIVATE fmt::fmt)
  set_property(TARGET ${name} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM velto_pch_${kind})
endfunction()

# velto_library(<target> [GROUP core|framework] SOURCES ... [DEPS ...])
# A library whose include root is the project root, so code includes
# "core/model/model.hpp" or "framework/app.hpp". GROUP adds it to the
# aggregate target velto_core or velto_framework. Static, but shared with
# VELTO_SHARED_LIBS: the test build links its hundred-odd test programs
# against one copy of each library instead of a copy of the program apiece.
function(velto_library name)
  cmake_parse_arguments(ARG "" "GROUP" "SOURCES;DEPS" ${ARGN})
  velto_sources_missing(skip ${ARG_SOURCES})
  if(skip)
    return()
  endif()
  if(VELTO_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
    # An installed library finds the others beside itself.
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  set_property(GLOBAL APPEND PROPERTY VELTO_LIBRARIES ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  velto_use_pch(${name} base)
  if(ARG_GROUP)
    set_property(GLOBAL APPEND PROPERTY VELTO_GROUP_${ARG_GROUP} ${name})
  endif()
endfunction()

# An executable over the project's include root; left out like a library
# when its sources are not all there yet (check with if(TARGET ...)).
function(velto_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  velto_sources_missing(skip ${ARG_SOURCES})
  if(skip)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  velto_use_pch(${name} base)
endfunction()

# A test program's own sources leave out one check of AddressSanitizer: the
# one that marks each block's locals dead where the block ends. Every
# expectation of a test opens such blocks for its temporaries, so the check
# made a quarter of a sanitized test build; a test body's own locals are not
# the program's. The libraries the tests run, the program itself, keep every
# check, and the test programs still run under the whole sanitizer.
set(VELTO_TEST_SANITIZE_OPTIONS -fno-sanitize-address-use-after-scope)

# velto_test(<target> SOURCES ... [DEPS ...] [ENV VAR=VALUE ...])
# A GoogleTest executable whose tests CTest lists one by one. CTest runs each
# case through the launcher of tests/runner, which has a fork server of the
# program run it: the program is loaded once, and each case still runs in a
# process of its own.
set(VELTO_TEST_LAUNCHER_DIR ${PROJECT_BINARY_DIR}/tests/runner)
function(velto_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV" ${ARGN})
  velto_program(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} GTest::gtest GTest::gmock velto_test_main)
  if(NOT TARGET ${name})
    return()
  endif()
  velto_use_pch(${name} test)
  if(VELTO_SANITIZE)
    target_compile_options(${name} PRIVATE ${VELTO_TEST_SANITIZE_OPTIONS})
  endif()
  target_compile_definitions(${name} PRIVATE
    VELTO_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    VELTO_TEST_OUTPUT="${PROJECT_BINARY_DIR}/test-output")
  # Extra variables reach both the discovery run and every test through the
  # launcher, which sets them as env(1) does: this CMake's gtest_discover_tests
  # splits a list given to ENVIRONMENT, so every variable after the first
  # would become a property name instead.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${VELTO_TEST_LAUNCHER_DIR}/velto_test_launcher")
  if(ARG_ENV)
    set_property(TARGET ${name} APPEND PROPERTY CROSSCOMPILING_EMULATOR ${ARG_ENV})
  endif()
  add_dependencies(${name} velto_test_launcher)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# velto_bench(<target> SOURCES ... [DEPS ...])
function(velto_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  velto_program(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
