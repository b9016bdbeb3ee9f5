# The application's facts that build files need, read from its resources definition, so
# that the resources stay their one home:
#   nubrak_read_resources(<definition file>)
# sets NUBRAK_SIGNATURE (its "BEOS:APP_SIG") and NUBRAK_FILE_TYPE (the first type of its
# "BEOS:FILE_TYPES") in the caller's scope, and reconfigures when the file changes.
function(nubrak_read_resources definition)
  get_filename_component(definition ${definition} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${definition})
  file(STRINGS ${definition} signature_line REGEX "^\"BEOS:APP_SIG\"")
  string(REGEX MATCH "\"([^\"]+)\"[ \t]*$" found "${signature_line}")
  set(signature ${CMAKE_MATCH_1})
  file(STRINGS ${definition} types_line REGEX "^\"BEOS:FILE_TYPES\"")
  string(REGEX MATCH "types=\"([^\"]+)\"" found "${types_line}")
  set(type ${CMAKE_MATCH_1})
  if(NOT signature OR NOT type)
    message(FATAL_ERROR "${definition}: no signature or supported type")
  endif()
  set(NUBRAK_SIGNATURE ${signature} PARENT_SCOPE)
  set(NUBRAK_FILE_TYPE ${type} PARENT_SCOPE)
endfunction()
