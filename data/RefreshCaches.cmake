# Refreshes the prefix's MIME, desktop and icon caches. Under DESTDIR the files are staged
# for a package, whose own triggers refresh the caches where it is installed.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
if(NOT DEFINED NUBRAK_PREFIX)
  set(NUBRAK_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/PrefixFolder.cmake")
nubrak_prefix_folder(share "${NUBRAK_PREFIX}" "${NUBRAK_DATADIR_RELATIVE}")
foreach(step
    "update-mime-database;${share}/mime"
    "update-desktop-database;-q;${share}/applications"
    "gtk-update-icon-cache;-q;-t;-f;${share}/icons/hicolor")
  list(GET step 0 tool)
  list(GET step -1 folder)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(STATUS "Not refreshing ${folder}: ${tool} is not installed")
  elseif(IS_DIRECTORY "${folder}")
    list(REMOVE_AT step 0)
    execute_process(COMMAND ${found_${tool}} ${step} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(WARNING "${tool} failed on ${folder}")
    else()
      message(STATUS "Refreshed ${folder}")
    endif()
  endif()
endforeach()
