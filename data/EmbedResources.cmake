# Builds an application resources definition (and the files it names) into an executable.
#   nubrak_embed_resources(<target> <definition file>)
# The generated source registers the resources with the platform layer before main runs.
set(NUBRAK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(nubrak_embed_resources target definition)
  get_filename_component(definition ${definition} ABSOLUTE)
  get_filename_component(base ${definition} DIRECTORY)
  file(STRINGS ${definition} lines)
  set(inputs ${definition})
  foreach(line IN LISTS lines)
    if(line MATCHES "^[^#].* @([^ \t]+)[ \t]*$")
      list(APPEND inputs ${base}/${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DDEFINITION=${definition} -DOUTPUT=${output}
            -P ${NUBRAK_EMBED_SCRIPT}
    DEPENDS ${inputs} ${NUBRAK_EMBED_SCRIPT}
    COMMENT "Embedding the application resources of ${target}")
  target_sources(${target} PRIVATE ${output})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED DEFINITION)
  # A script run with -P starts with no policies set.
  cmake_policy(VERSION 3.25)
  get_filename_component(base ${DEFINITION} DIRECTORY)
  function(as_array path var)
    file(READ ${path} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    set(${var} "${hex}" PARENT_SCOPE)
  endfunction()
  as_array(${DEFINITION} definition_bytes)
  file(STRINGS ${DEFINITION} lines)
  set(arrays "")
  set(entries "")
  set(index 0)
  set(seen "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[^#].* @([^ \t]+)[ \t]*$")
      set(name ${CMAKE_MATCH_1})
      if(NOT name IN_LIST seen)
        list(APPEND seen ${name})
        as_array(${base}/${name} bytes)
        string(APPEND arrays "const unsigned char file${index}[] = {${bytes}};\n")
        string(APPEND entries "    {\"${name}\", file${index}, sizeof file${index}},\n")
        math(EXPR index "${index} + 1")
      endif()
    endif()
  endforeach()
  file(WRITE ${OUTPUT}.tmp
"// Generated from the application resources definition; do not edit.
#include \"AppResources.h\"

namespace {
const unsigned char definition[] = {${definition_bytes}};
${arrays}const platform::AppResourceFile files[] = {
${entries}    {nullptr, nullptr, 0},
};
[[maybe_unused]] const bool registered = platform::register_app_resources(
    reinterpret_cast<const char*>(definition), sizeof definition, files);
}  // namespace
")
  file(RENAME ${OUTPUT}.tmp ${OUTPUT})
endif()
