# The folder an install's folder setting names: below the prefix when relative, as given
# when absolute (CMAKE_INSTALL_DATADIR=/opt/share), as install() itself takes it.
function(nubrak_prefix_folder out prefix folder)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${folder}" PARENT_SCOPE)
  endif()
endfunction()
