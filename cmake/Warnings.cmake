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

include(GoogleTest)

# pw_library(name SOURCES... [LIBS ...]): a static library of the project
function(pw_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC pw_settings ${ARG_LIBS})
endfunction()

# pw_test(name SOURCES... LIBS ... [LABELS ...]): one test binary; each of its GoogleTest cases is a CTest entry
# of its own (Suite.Case), so that ctest -R and -L choose cases. The labels are LABELS, else the binary's in
# PW_TEST_LABELS (tests/CMakeLists.txt), else "unit"; the cases of a suite in PW_SLOW_SUITES are "slow" too. The cases are found when the binary is linked
# (gtest_discover_tests lists them with --gtest_list_tests).
function(pw_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pw_settings ${ARG_LIBS} GTest::gtest pw_test_main)
  # Each test binary writes its scratch files into a folder of its own in the build tree (GoogleTest's TempDir
  # honours TEST_TMPDIR), so two builds or two suites running at once never share a file; each case run on its
  # own gets a folder of its own beneath it (tests/support/TestMain.cpp).
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp/)
  file(MAKE_DIRECTORY ${scratch})
  set(labels ${ARG_LABELS})
  if(NOT labels)
    foreach(entry IN LISTS PW_TEST_LABELS)
      if(entry MATCHES "^${name}=(.*)$")
        string(REPLACE "," ";" labels "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_LIST pw_cases_${name}
    NO_PRETTY_VALUES  # a case of parameters is named Suite.Case/Param, without the value's bytes
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 ENVIRONMENT "TEST_TMPDIR=${scratch}")
  # gtest_discover_tests splits a list given as a property's value: the labels are set on the discovered cases
  # by a script CTest reads after the list of cases, "slow" added to the cases of the suites in PW_SLOW_SUITES.
  set(cases "pw_cases_${name}")
  set(script "if(${cases})\n  set_tests_properties(\${${cases}} PROPERTIES LABELS \"${labels}\")\n")
  if(PW_SLOW_SUITES)
    list(JOIN PW_SLOW_SUITES "|" slow)
    string(APPEND script "  foreach(pw_case IN LISTS ${cases})\n"
                         "    if(pw_case MATCHES \"^(${slow})[./]\")\n"
                         "      set_tests_properties(\${pw_case} PROPERTIES LABELS \"${labels};slow\")\n"
                         "    endif()\n  endforeach()\n")
  endif()
  string(APPEND script "endif()\n")
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()
