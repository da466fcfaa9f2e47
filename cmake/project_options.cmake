# Warning and sanitizer flags stay PRIVATE to our own targets: call plugcc_target() on each.
add_library(plugcc_flags INTERFACE)
target_compile_options(plugcc_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(PLUGCC_WERROR)
  target_compile_options(plugcc_flags INTERFACE -Werror)
endif()
# GCC 12 at -O3 reports overlapping copies inside std::string's own concatenation that
# cannot happen (a known false positive of that release); the warning stays on elsewhere.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(plugcc_flags INTERFACE -Wno-restrict)
endif()

if(PLUGCC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The walk in pieces, the check and the stand-in's copies share memory between threads; this
# build proves they hand it over in order. It cannot be combined with AddressSanitizer.
if(PLUGCC_TSAN)
  if(PLUGCC_SANITIZE OR PLUGCC_FUZZ)
    message(FATAL_ERROR "PLUGCC_TSAN cannot be combined with PLUGCC_SANITIZE or PLUGCC_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzzing instruments every unit for coverage and turns any fault into a finding; the fuzz
# targets themselves add libFuzzer's main (fuzz/CMakeLists.txt).
if(PLUGCC_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(plugcc_target target)
  target_link_libraries(${target} PRIVATE plugcc_flags)
endfunction()

# Registers one GoogleTest program as one CTest test per case.
function(plugcc_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  plugcc_target(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)  # case_name.h
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
    "PLUGCC_LIBRARY=$<TARGET_FILE:plug_cut_comments>")
endfunction()
