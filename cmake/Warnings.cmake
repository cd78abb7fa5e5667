# Common compile settings for every target of the project: pw_settings(target)
add_library(pw_settings INTERFACE)
# The warnings are this project's own; a program built against the installed libraries keeps its own.
# Every implicit conversion that may change a value or its sign is written out (-Wconversion,
# -Wsign-conversion), where the value's range is known.
target_compile_options(pw_settings INTERFACE $<BUILD_INTERFACE:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                                -Wconversion -Wsign-conversion>)
if(PW_WERROR)
  target_compile_options(pw_settings INTERFACE $<BUILD_INTERFACE:-Werror>)
endif()
# GCC 12 at -O3 reports overlapping copies inside std::string's own code wherever a literal is added to a
# temporary string (a known false -Wrestrict of that release); it is no finding of this project's code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pw_settings INTERFACE $<BUILD_INTERFACE:-Wno-restrict>)
endif()
if(PW_SANITIZE)
  target_compile_options(pw_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(pw_settings INTERFACE -fsanitize=address,undefined)
endif()
if(PW_FUZZ)
  # Every object instrumented for coverage and checked by ASan and UBSan; the fuzz targets link libFuzzer.
  target_compile_options(pw_settings INTERFACE -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(pw_settings INTERFACE -fsanitize=address,undefined)
endif()
if(PW_TSAN)
  target_compile_options(pw_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pw_settings INTERFACE -fsanitize=thread)
endif()
# The source root is the include root: #include "platform/scene/SceneObject.h"
target_include_directories(pw_settings INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(pw_settings INTERFACE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)

# pw_library(name SOURCES... [LIBS ...]): a static library of the project
function(pw_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC pw_settings ${ARG_LIBS})
endfunction()

# pw_test(name SOURCES... LIBS ...): one test binary, registered with CTest
function(pw_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pw_settings ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # Each test binary writes its scratch files into a folder of its own in the build tree (GoogleTest's TempDir
  # honours TEST_TMPDIR), so two builds or two suites running at once never share a file.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp/)
  file(MAKE_DIRECTORY ${scratch})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "TEST_TMPDIR=${scratch}")
endfunction()
