# Fluent resources stored inside the program.
#
# zyr_fluent_resources(<target> NAMESPACE <c++ namespace> DIR <i18n dir>)
# compiles every <dir>/<lang>/<file>.ftl into a C++ source added to <target>
# that defines `const platform::fluent::ResourceSet* <namespace>::resources()`
# with the paths "<lang>/<file>.ftl". The source is rebuilt when an .ftl file
# changes; a new .ftl file re-runs CMake.
#
# Run as a script (cmake -P) this file writes that source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB files RELATIVE ${FLUENT_DIR} ${FLUENT_DIR}/*/*.ftl)
  list(SORT files)
  set(data "")
  set(entries "")
  set(index 0)
  foreach(file ${files})
    file(READ ${FLUENT_DIR}/${file} hex HEX)
    string(LENGTH "${hex}" hex_length)
    # Every byte as \xHH, so no escape runs into the next one; 16 bytes a line.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(REPEAT "\\\\x.." 16 line_pattern)
    string(REGEX REPLACE "(${line_pattern})" "\\1\"\n    \"" escaped "${escaped}")
    math(EXPR size "${hex_length} / 2")
    string(APPEND data "constexpr char kFile${index}[] =\n    \"${escaped}\";\n")
    string(APPEND entries "        {\"${file}\", std::string_view(kFile${index}, ${size})},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE ${FLUENT_OUTPUT}.tmp
"// Generated from the .ftl files in ${FLUENT_DIR}; do not edit.
#include <string_view>

#include \"platform/fluent/fluent.h\"

namespace {
${data}}  // namespace

namespace ${FLUENT_NAMESPACE} {

const platform::fluent::ResourceSet* resources() {
    static const platform::fluent::ResourceSet set({
${entries}    });
    return &set;
}

}  // namespace ${FLUENT_NAMESPACE}
")
  file(COPY_FILE ${FLUENT_OUTPUT}.tmp ${FLUENT_OUTPUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${FLUENT_OUTPUT}.tmp)
  return()
endif()

set(ZYR_FLUENT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(zyr_fluent_resources target)
  cmake_parse_arguments(ARG "" "NAMESPACE;DIR" "" ${ARGN})
  if(NOT ARG_NAMESPACE OR NOT ARG_DIR)
    message(FATAL_ERROR "zyr_fluent_resources(${target} NAMESPACE <ns> DIR <dir>)")
  endif()
  get_filename_component(dir ${ARG_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB ftl_files CONFIGURE_DEPENDS ${dir}/*/*.ftl)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_fluent_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DFLUENT_DIR=${dir} -DFLUENT_NAMESPACE=${ARG_NAMESPACE} -DFLUENT_OUTPUT=${out}
            -P ${ZYR_FLUENT_SCRIPT}
    DEPENDS ${ftl_files} ${ZYR_FLUENT_SCRIPT}
    COMMENT "Storing the Fluent resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
