# Shared build helpers. Each folder declares its own targets with these, so adding a
# folder never means touching a file that another folder owns.

include(GoogleTest)

add_compile_options(-Wall -Wextra)

if(ORB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The runtimes' defaults for the programs of a sanitizer build (the thread sanitizer's build
# is configured with its flags, as scripts/test does).
if(ORB_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  add_library(orb_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp)
endif()

# Links the sanitizer runtimes' defaults into a program of a sanitizer build.
function(orb_sanitizer_defaults name)
  if(TARGET orb_sanitizer_defaults)
    target_link_libraries(${name} PRIVATE orb_sanitizer_defaults)
  endif()
endfunction()

if(ORB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORB_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest)
find_package(benchmark QUIET)

# Umbrella targets: unit_tests builds every unit-test program, fuzzers every fuzz target.
add_custom_target(unit_tests)
add_custom_target(fuzzers)

# Adds every immediate subfolder of DIR that has a CMakeLists.txt, in name order.
function(orb_add_subdirectories dir)
  set(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(NOT EXISTS ${base})
    return()
  endif()
  if(EXISTS ${base}/CMakeLists.txt)
    add_subdirectory(${base})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${base} ${base}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${base}/${child})
      orb_add_subdirectories(${dir}/${child})
    endif()
  endforeach()
endfunction()

# orb_library(NAME SOURCES ... DEPS ... [PUBLIC_INCLUDE dir])
# A static library whose headers are included from the project root ("platform/core/X.h").
function(orb_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    # A folder whose first unit is not written yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(A_DEPS)
      target_link_libraries(${name} INTERFACE ${A_DEPS})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# orb_program(NAME SOURCES ... DEPS ...): an executable in bin/.
function(orb_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
  orb_sanitizer_defaults(${name})
endfunction()

# orb_tests(PREFIX SOURCES ... DEPS ...): one GoogleTest program for one source folder.
# PREFIX is the folder's name with '_' for '/', e.g. platform_core; every CTest name
# becomes PREFIX.Suite.Case, so `ctest -R PREFIX` runs exactly that folder's tests. A case
# has a minute: the slowest take a few seconds under the sanitizers on busy cores.
function(orb_tests prefix)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT GTest_FOUND OR ORB_FUZZ OR NOT A_SOURCES)
    return()
  endif()
  set(name ${prefix}_tests)
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ORB_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  orb_sanitizer_defaults(${name})
  # Under the sanitizers the known leaks of system libraries (scripts/lsan.supp) are skipped
  # by any ctest run, not only by scripts/test's.
  set(lsan "")
  if(ORB_SANITIZE)
    set(lsan "LSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX ${prefix}.
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "unit;${A_LABELS}" TIMEOUT 60 ENVIRONMENT "${A_ENVIRONMENT}" ENVIRONMENT_MODIFICATION "${lsan}")
  add_dependencies(unit_tests ${name})
endfunction()

# orb_fuzz(NAME SOURCES ... DEPS ...): a libFuzzer target, built only with ORB_FUZZ.
# scripts/test runs each briefly; its corpus and any crash it ever found live in
# fuzz/corpus/NAME (kept as regression cases).
function(orb_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ORB_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()

# orb_bench(NAME SOURCES ... DEPS ...): a Google Benchmark program in bin/.
function(orb_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND OR ORB_FUZZ OR ORB_SANITIZE)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
