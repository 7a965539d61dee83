# Build helpers shared by every folder. Sources include each other by their path
# from the top of the tree ("zyr-base/src/about.h"), so equal module names of
# different packages (misc, localization) never clash.

# zyr_library(<target> DEPS <libs...>)
# A static library of every .cpp below ./src (or ./ for platform libraries).
function(zyr_library target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR src)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(.*/)?tests/")
  if(NOT sources)
    return()  # a package whose modules are not written yet
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# Labels select tests in tools/test, where a label combines with the user's own -R (a second
# -R would replace it): "unit" for the tests of platform/ and the packages, "second_run"
# for those named in tests/flaky.txt, "sanitized" for the program tests named in
# ZYR_SANITIZED_TESTS, which the sanitizer build runs besides the unit tests.
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/flaky.txt flaky_lines)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/flaky.txt)
set(ZYR_SECOND_RUN_TESTS "")
foreach(line IN LISTS flaky_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line)
    list(APPEND ZYR_SECOND_RUN_TESTS "${line}")
  endif()
endforeach()

# Sets ZYR_TEST_LABELS_<exe> in the caller: the commands that label the tests of <exe>,
# for the file CTest includes after the test discovery.
function(zyr_test_labels exe package)
  set(commands "")
  if(NOT package MATCHES "^tests")
    string(APPEND commands "  set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS unit)\n")
  endif()
  set(named ${ZYR_SECOND_RUN_TESTS} ${ZYR_SANITIZED_TESTS})
  list(REMOVE_DUPLICATES named)
  foreach(test IN LISTS named)
    string(FIND "${test}" "${exe}." at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    set(labels "")
    if(NOT package MATCHES "^tests")
      list(APPEND labels unit)
    endif()
    if(test IN_LIST ZYR_SECOND_RUN_TESTS)
      list(APPEND labels second_run)
    endif()
    if(test IN_LIST ZYR_SANITIZED_TESTS)
      list(APPEND labels sanitized)
    endif()
    string(APPEND commands "  list(FIND ${exe}_TESTS [==[${test}]==] zyr_at)\n"
                           "  if(NOT zyr_at EQUAL -1)\n"
                           "    set_tests_properties([==[${test}]==] PROPERTIES LABELS \"${labels}\")\n"
                           "  endif()\n")
  endforeach()
  set(ZYR_TEST_LABELS_${exe} "${commands}" PARENT_SCOPE)
endfunction()

# zyr_tests(LIBS <libs...> [ENV <VAR=value...>] [TIMEOUT <s>])
# One GoogleTest executable per *_test.cpp in the current folder, registered with CTest.
# The whole CTest run is started under Xvfb and a D-Bus session (tools/test), so
# tests may open windows.
function(zyr_tests)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  # "zyr-base/tests" gives zyr_base_<name>, "platform/error/tests" platform_error_<name>.
  file(RELATIVE_PATH package ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests$" "" package ${package})
  string(REGEX REPLACE "[/-]" "_" package ${package})
  foreach(file ${tests})
    get_filename_component(name ${file} NAME_WE)
    set(exe "${package}_${name}")
    zyr_test_labels(${exe} ${package})
    add_executable(${exe} ${file})
    # Unit tests: those of platform/ and the packages, not the black-box tests of the program.
    if(NOT package MATCHES "^tests")
      set_property(GLOBAL APPEND PROPERTY ZYR_UNIT_TESTS ${exe})
    endif()
    # gmock_main is a static archive: a test file with its own main() takes precedence.
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} zyr_test_support GTest::gmock GTest::gtest GTest::gmock_main)
    # Test names start with their executable, so `ctest -R <package>` selects a package.
    gtest_discover_tests(${exe}
      TEST_PREFIX "${exe}."
      TEST_LIST ${exe}_TESTS
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    # gtest_discover_tests hands each element of PROPERTIES on as an argument of its own, so
    # ENVIRONMENT would get only the first variable of the list. Set it on the discovered
    # tests instead, in a file that CTest includes after the discovery's own.
    set(test_env ${ZYR_TEST_ENV} ${ARG_ENV})
    set(content "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT [==[${test_env}]==])\n")
    string(APPEND content "${ZYR_TEST_LABELS_${exe}}")
    string(APPEND content "endif()\n")
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${exe}_environment.cmake CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${exe}_environment.cmake)
  endforeach()
endfunction()

# Environment of every test: no accessibility bus, software rendering, and
# no real audio device (autoaudiosink then falls back to a synchronised fake sink).
set(ZYR_TEST_ENV
    "GTK_A11Y=none"
    "GSK_RENDERER=cairo"
    "GST_PLUGIN_FEATURE_RANK=alsasink:NONE,pulsesink:NONE,pipewiresink:NONE,openalsink:NONE,jackaudiosink:NONE,oss4sink:NONE,osssink:NONE"
    "ZYR_BINARY=$<TARGET_FILE:zyr_player>"
    "ZYR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

# zyr_gresource(<target> <xml>): compiles a GResource bundle from <xml> (paths relative
# to the xml's folder) into a C source added to <target>.
function(zyr_gresource target xml)
  get_filename_component(xml_abs ${xml} ABSOLUTE)
  get_filename_component(xml_dir ${xml_abs} DIRECTORY)
  get_filename_component(xml_name ${xml} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${xml_name}_resources.c)
  execute_process(COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies --sourcedir ${xml_dir} ${xml_abs}
                  OUTPUT_VARIABLE deps OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" deps "${deps}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${GLIB_COMPILE_RESOURCES} --target=${out} --sourcedir=${xml_dir} --generate-source
            --c-name ${target}_${xml_name} ${xml_abs}
    DEPENDS ${xml_abs} ${deps}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
