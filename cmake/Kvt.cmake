# Build helpers shared by every deliverable.
#
# The build folder holds a staged install tree shaped like the product's
# install folder: programs at ${KVT_STAGE}, shared libraries in
# ${KVT_STAGE}/Common. Programs find their libraries through $ORIGIN/Common,
# libraries find each other through $ORIGIN, so run-time loading by name
# (dlopen) behaves as it does in the installed product.

# A link feature for a shared library that a program needs although the
# linker meets it before every user of it on the link line (the linker
# would drop it there: Debian links --as-needed). A target names it with
# LINK_LIBRARY_OVERRIDE_<library> NO_AS_NEEDED.
set(CMAKE_LINK_LIBRARY_USING_NO_AS_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_NO_AS_NEEDED_SUPPORTED TRUE)

set(KVT_STAGE ${CMAKE_BINARY_DIR}/stage)
set(KVT_STAGE_COMMON ${KVT_STAGE}/Common)
set(KVT_TEST_BIN ${CMAKE_BINARY_DIR}/tests)
file(MAKE_DIRECTORY ${KVT_STAGE_COMMON} ${KVT_TEST_BIN})

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# mold links several times faster than the default linker (measured in
# docs/engineering.md, "Build speed"); empty keeps the compiler's default.
set(KVT_LINKER mold CACHE STRING "Linker of every program and library: mold, lld, or empty for the compiler's default")
if(KVT_LINKER)
  find_program(KVT_LINKER_PROGRAM NAMES ${KVT_LINKER} ld.${KVT_LINKER})
  if(NOT KVT_LINKER_PROGRAM)
    message(FATAL_ERROR "Linker '${KVT_LINKER}' not found: install the Debian package (scripts/common.sh lists them) or configure with -DKVT_LINKER=")
  endif()
  add_link_options(-fuse-ld=${KVT_LINKER})
endif()
# Line tables are enough for backtraces and sanitizer reports; full debug
# information triples the build trees and their link times. A build for a
# debugger sets CMAKE_BUILD_TYPE=Debug.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_compile_options(-g1)
endif()
if(KVT_SANITIZE)
  # -O1 (after the build type's -O2, so it wins): measured, the build
  # costs much less and the tests run about as long, with the same findings.
  set(KVT_SANITIZE_OPT -O1 CACHE STRING "Optimisation level of the sanitizer build")
  add_compile_options(${KVT_SANITIZE_OPT} -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(KVT_SANITIZED=1)
  # The sanitizers' instrumentation makes GCC report uninitialised reads
  # that cannot happen (inside std::regex, for one), and at -O1 it knows
  # too little of the lengths given to snprintf to judge a truncation; the
  # normal build keeps both warnings.
  add_compile_options(-Wno-maybe-uninitialized -Wno-format-truncation)
  # The test programs' own code at -O0: measured on the heaviest batches, it
  # halves their compile (the larger part of this build) and the whole
  # sanitized suite runs about 5% longer; the code under test keeps -O1.
  set(KVT_SANITIZE_TEST_OPT -O0 CACHE STRING "Optimisation level of the sanitizer build's test programs")
  # Programs link at a fixed address here (the normal build keeps PIE): a
  # position-independent program spent half its start relocating the
  # instrumentation's data; a test program running no test started in
  # 0.46 s, and in 0.25 s linked this way.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  add_library(kvt_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.c)
endif()

# Test equipment (the simulated adapters, the CIM server stand-in) compiles
# without the sanitizers in the sanitizer build, which checks the product:
# blocks from the heap and the C library's copies into them stay checked
# through the run-time's interceptors. Instrumented, the equipment was a
# third of that build's library compile, and every test process loads the
# simulator, whose 750,000 load-time relocations weighed on each start.
function(kvt_test_equipment target)
  if(KVT_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

# The normal build's test programs' own code at -O0 (the libraries and
# programs under test keep the build type's -O2): code generation is most of
# their compile; measured on the heaviest batch, -O1 took 26-31% off -O2 and
# -O0 a further 35% off -O1; what the tests run is the code under test.
# Empty keeps the build type's level.
set(KVT_TEST_OPT -O0 CACHE STRING "Optimisation level of the normal build's test programs (empty: the build type's)")

# ThreadSanitizer build (by hand, not in CI): its programs read the
# suppressions of reports TSan cannot judge (cmake/tsan.supp).
if(KVT_SANITIZE_THREAD)
  if(KVT_SANITIZE)
    message(FATAL_ERROR "KVT_SANITIZE_THREAD and KVT_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -g)
  add_link_options(-fsanitize=thread)
  add_library(kvt_tsan_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/tsan_defaults.c)
  target_compile_definitions(kvt_tsan_defaults PRIVATE KVT_TSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()

# Every program of the sanitizer build carries its run-time defaults.
function(_kvt_executable_defaults target)
  if(KVT_SANITIZE)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:kvt_sanitizer_defaults>)
  endif()
  if(KVT_SANITIZE_THREAD)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:kvt_tsan_defaults>)
  endif()
endfunction()

# Version stamp: one object compiled once, linked into every binary.
set(KVT_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_stamp.c.in ${CMAKE_BINARY_DIR}/generated/version_stamp.c @ONLY)
add_library(kvt_version_stamp OBJECT ${CMAKE_BINARY_DIR}/generated/version_stamp.c)

function(_kvt_common target)
  cmake_parse_arguments(K "" "" "SOURCES;LIBS;PRIVATE_LIBS;INCLUDES;PRIVATE_INCLUDES;DEPENDS" ${ARGN})
  if(K_SOURCES)
    target_sources(${target} PRIVATE ${K_SOURCES})
  endif()
  if(K_LIBS)
    target_link_libraries(${target} PUBLIC ${K_LIBS})
  endif()
  if(K_PRIVATE_LIBS)
    target_link_libraries(${target} PRIVATE ${K_PRIVATE_LIBS})
  endif()
  if(K_INCLUDES)
    target_include_directories(${target} PUBLIC ${K_INCLUDES})
  endif()
  if(K_PRIVATE_INCLUDES)
    target_include_directories(${target} PRIVATE ${K_PRIVATE_INCLUDES})
  endif()
  if(K_DEPENDS)
    add_dependencies(${target} ${K_DEPENDS})
  endif()
endfunction()

# A static library of product code, linked into the deliverables that carry it.
function(kvt_static_library name)
  add_library(${name} STATIC)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  _kvt_common(${name} ${ARGN})
endfunction()

# A shared library of the staged install tree (Common/). Only symbols marked
# for export are visible.
function(kvt_shared_library name)
  cmake_parse_arguments(S "DEFAULT_VISIBILITY" "OUTPUT_NAME" "" ${ARGN})
  add_library(${name} SHARED $<TARGET_OBJECTS:kvt_version_stamp>)
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${KVT_STAGE_COMMON}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  if(S_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${S_OUTPUT_NAME})
  endif()
  if(NOT S_DEFAULT_VISIBILITY)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  _kvt_common(${name} ${S_UNPARSED_ARGUMENTS})
endfunction()

# A program at the root of the staged install tree.
function(kvt_program name)
  add_executable(${name} $<TARGET_OBJECTS:kvt_version_stamp>)
  _kvt_executable_defaults(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KVT_STAGE}
    BUILD_RPATH "$ORIGIN/Common"
    CXX_VISIBILITY_PRESET hidden)
  _kvt_common(${name} ${ARGN})
endfunction()

# An executable outside the staged tree (in 'dir') that loads the staged
# libraries: tests, test helpers and benchmarks.
function(_kvt_unstaged_executable name dir)
  add_executable(${name})
  _kvt_executable_defaults(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${dir}
    BUILD_RPATH "${KVT_STAGE_COMMON}")
  _kvt_common(${name} ${ARGN})
endfunction()

# Test programs build fast (docs/engineering.md, "Build speed"): they share
# one precompiled header and compile their sources in unity batches. The
# product's own targets keep neither, so their include mistakes still show.
option(KVT_TEST_PCH "Test programs share one precompiled header" ON)
option(KVT_TEST_UNITY "Test programs compile their sources in unity batches" ON)
set(KVT_TEST_UNITY_BATCH 8 CACHE STRING "Test sources in one unity batch (0: a whole program in one)")
set(KVT_TEST_UNITY_OFF "" CACHE STRING "Test programs built file by file (a list), e.g. while hunting a build error")

# The header every test program precompiles: GoogleTest (no test takes
# GoogleMock: it would only make the header bigger), the common test
# support and the standard headers most tests take. One program compiles
# it (kvt_test_pch, with the flags of every test program: a program whose
# flags differ gets -Winvalid-pch's warning) and the others reuse it.
set(KVT_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream>
  <string> <string_view> <thread> <unordered_map> <utility> <vector>
  [["testsupport/TempRoot.h"]])

# Writes a file only when its text changes, so a new configuration does not
# recompile batches that stayed the same.
function(_kvt_write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()

# A test program's unity batches. CMake's own batches include their sources
# by absolute path, so the compile cache could never serve one clone's batch
# to another clone of the tree; these name each source relative to the batch
# file, which is the same in every clone whose build folder sits at the same
# depth. Sources are batched in the order of the program's list.
function(_kvt_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir "${binary_dir}/Unity/${target}")
  set(kept "")
  set(batches "")
  set(content "")
  set(in_batch 0)
  set(index 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      list(APPEND kept "${source}")
      continue()
    endif()
    if(IS_ABSOLUTE "${source}")
      set(path "${source}")
    else()
      set(path "${source_dir}/${source}")
    endif()
    file(RELATIVE_PATH relative "${unity_dir}" "${path}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(KVT_TEST_UNITY_BATCH GREATER 0 AND in_batch EQUAL KVT_TEST_UNITY_BATCH)
      set(batch "${unity_dir}/unity_${index}_cxx.cxx")
      _kvt_write_if_changed("${batch}" "/* generated by Kvt.cmake */\n${content}")
      list(APPEND batches "${batch}")
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(batch "${unity_dir}/unity_${index}_cxx.cxx")
    _kvt_write_if_changed("${batch}" "/* generated by Kvt.cmake */\n${content}")
    list(APPEND batches "${batch}")
  endif()
  # The batched sources leave the program's list (a property on the source
  # files would also take them from a benchmark of the same folder).
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()

function(_kvt_test_build_speed name)
  set(opt ${KVT_TEST_OPT})
  if(KVT_SANITIZE)
    set(opt "")
    if(NOT KVT_SANITIZE_TEST_OPT STREQUAL KVT_SANITIZE_OPT)
      set(opt ${KVT_SANITIZE_TEST_OPT})
    endif()
  endif()
  if(opt)
    target_compile_options(${name} PRIVATE ${opt})
  endif()
  if(KVT_TEST_PCH)
    if(NOT TARGET kvt_test_pch)
      add_executable(kvt_test_pch ${CMAKE_SOURCE_DIR}/cmake/test_pch_donor.cpp)
      set_target_properties(kvt_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
      target_link_libraries(kvt_test_pch PRIVATE kvt_testsupport_main)
      if(opt)
        target_compile_options(kvt_test_pch PRIVATE ${opt})
      endif()
      target_compile_options(kvt_test_pch PRIVATE -Winvalid-pch -Wno-array-bounds -Wno-stringop-overflow)
      target_precompile_headers(kvt_test_pch PRIVATE ${KVT_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${name} REUSE_FROM kvt_test_pch)
    # Read from a precompiled header, the standard library's inline code
    # loses its system-header standing, and GCC 12 then reports its known
    # false -Warray-bounds and -Wstringop-overflow finds (string copies)
    # in the tests that inline it; the same files compiled from the text
    # draw none.
    target_compile_options(${name} PRIVATE -Winvalid-pch -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  if(KVT_TEST_UNITY AND NOT name IN_LIST KVT_TEST_UNITY_OFF)
    _kvt_unity_batches(${name})
    # A test file of a batch is an included file to the compiler, which then
    # warns of every fixture in an unnamed namespace that a TEST_F outside
    # it derives from; compiled alone the same file draws no warning.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The longest tests' measured run times (cmake/test_costs.txt, written by
# scripts/test-costs.sh) become their ctest COST: ctest starts the costliest
# first, so a fresh build folder, which has no times of earlier runs, does
# not start a minute-long test last and wait for it at the end of the run.
# Once ctest has run in a folder, its own record of the times wins.
set(KVT_TEST_COSTS ${CMAKE_CURRENT_LIST_DIR}/test_costs.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KVT_TEST_COSTS})

function(_kvt_test_costs name)
  file(STRINGS ${KVT_TEST_COSTS} rows REGEX "^${name} ")
  if(NOT rows)
    return()
  endif()
  set(content "# generated by Kvt.cmake from cmake/test_costs.txt\n")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^[^ ]+ +([0-9.]+) +([0-9.]+) +(.+)$")
      message(FATAL_ERROR "cmake/test_costs.txt: not a row: ${row}")
    endif()
    set(seconds ${CMAKE_MATCH_1})
    if(KVT_SANITIZE OR KVT_SANITIZE_THREAD)
      set(seconds ${CMAKE_MATCH_2})
    endif()
    # A name the program no longer has is passed over by ctest.
    string(APPEND content "set_tests_properties([==[${CMAKE_MATCH_3}]==] PROPERTIES COST ${seconds})\n")
  endforeach()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake")
  _kvt_write_if_changed("${file}" "${content}")
  # After the file gtest_discover_tests added: ctest reads it once the
  # program's tests are known.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# A GoogleTest program; every test case runs in its own process and its own
# fresh system root (see testsupport). Tests may be switched off
# (KVT_BUILD_TESTS=OFF), so give everything a test target needs through the
# arguments (PRIVATE_INCLUDES, DEPENDS, ...) rather than target_* calls after it.
function(kvt_test name)
  if(NOT KVT_BUILD_TESTS)
    return()
  endif()
  # The limit catches a hang; sanitized programs run several times slower,
  # and the tests that start many program processes come near 120 s there.
  set(timeout 120)
  if(KVT_SANITIZE OR KVT_SANITIZE_THREAD)
    set(timeout 360)
  endif()
  _kvt_unstaged_executable(${name} ${KVT_TEST_BIN} ${ARGN})
  set_target_properties(${name} PROPERTIES KVT_TARGET_KIND test)
  target_link_libraries(${name} PRIVATE kvt_testsupport_main)
  _kvt_test_build_speed(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One variable per property: a ';' list would be split into separate
    # property names on the way through test discovery.
    PROPERTIES ENVIRONMENT "KVT_STAGE=${KVT_STAGE}" ENVIRONMENT_MODIFICATION "KVT_TEST_BIN=set:${KVT_TEST_BIN}" TIMEOUT ${timeout})
  _kvt_test_costs(${name})
endfunction()

# A helper program that tests start as a separate process.
function(kvt_test_helper name)
  if(NOT KVT_BUILD_TESTS)
    return()
  endif()
  _kvt_unstaged_executable(${name} ${KVT_TEST_BIN} ${ARGN})
  set_target_properties(${name} PROPERTIES KVT_TARGET_KIND test)
endfunction()

# A Google Benchmark program (built, run by hand: speed goals are measured, not asserted).
function(kvt_benchmark name)
  if(NOT KVT_BUILD_BENCHMARKS)
    return()
  endif()
  _kvt_unstaged_executable(${name} ${CMAKE_BINARY_DIR}/bench ${ARGN})
  set_target_properties(${name} PROPERTIES KVT_TARGET_KIND test)
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main)
endfunction()
