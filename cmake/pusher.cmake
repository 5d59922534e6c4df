# Shared settings for every target of the project.

add_library(pusher_warnings INTERFACE)
target_compile_options(pusher_warnings INTERFACE -Wall -Wextra $<$<BOOL:${PUSHER_WERROR}>:-Werror>)

add_library(pusher_sanitize INTERFACE)
if(PUSHER_SANITIZE)
  target_compile_options(pusher_sanitize INTERFACE -fsanitize=${PUSHER_SANITIZE} -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(pusher_sanitize INTERFACE -fsanitize=${PUSHER_SANITIZE})
endif()

# Coverage instrumentation for libFuzzer in every library and program (clang only). The fuzz
# targets then see the code they drive, not just their own harness; fuzz/run.sh turns it on.
option(PUSHER_FUZZ_INSTRUMENT "Instrument all code for libFuzzer (clang, used by fuzz/run.sh)" OFF)
if(PUSHER_FUZZ_INSTRUMENT)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PUSHER_FUZZ_INSTRUMENT needs clang")
  endif()
  # clang 14 cannot emit the function-type check of coroutines beside coverage sections ("Cannot
  # represent a difference across sections"); that one check is left out of fuzz builds.
  target_compile_options(pusher_sanitize INTERFACE -fsanitize=fuzzer-no-link)
  if(PUSHER_SANITIZE MATCHES "undefined")
    target_compile_options(pusher_sanitize INTERFACE -fno-sanitize=function)
  endif()
endif()

if(PUSHER_CLANG_TIDY)
  find_program(CLANG_TIDY_EXE NAMES clang-tidy REQUIRED)
  set(CMAKE_CXX_CLANG_TIDY ${CLANG_TIDY_EXE})
endif()

# pusher_library(<name> SOURCES ... [DEPS ...]): one static library per source folder.
# Headers are included from the src/ root: #include "platform/core/engine.h".
function(pusher_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE pusher_warnings pusher_sanitize)
endfunction()

# pusher_executable(<name> SOURCES ... [DEPS ...])
function(pusher_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pusher_warnings pusher_sanitize)
endfunction()

# pusher_test(<name> SOURCES ... [DEPS ...] [ENVIRONMENT VAR=value ...]): a GoogleTest suite
# registered with CTest. Tests run from their build folder with PUSHER_TEST_DATA pointing at
# tests/fixtures, and with the ENVIRONMENT assignments set.
function(pusher_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                        pusher_warnings pusher_sanitize)
  target_compile_definitions(${name} PRIVATE PUSHER_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # The names of parameterised cases come from their name generators (support/case_names.h),
  # not from the printed parameter, which for a struct is its bytes.
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT 120 ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# pusher_bench(<name> SOURCES ... [DEPS ...]): a Google Benchmark program (not run by ctest).
function(pusher_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main
                                        pusher_warnings pusher_sanitize)
endfunction()
