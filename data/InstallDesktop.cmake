# Run at install time: the desktop entry, service file and metainfo name the programs'
# folder under the prefix being installed to. DESTDIR is honoured by file(INSTALL), which
# also lists the files in the install manifest for `make uninstall`.
include("${CMAKE_CURRENT_LIST_DIR}/PrefixFolder.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/Project.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/News.cmake")
nubrak_read_news("${NUBRAK_SOURCE}/../NEWS" "${PROJECT_VERSION}")
# The screenshot's size, from its PNG header (width and height follow the signature).
get_filename_component(screenshot "${NUBRAK_SCREENSHOT}" NAME)
file(READ "${NUBRAK_SOURCE}/screenshots/${screenshot}" png_size OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING "${png_size}" 0 8 width_hex)
string(SUBSTRING "${png_size}" 8 8 height_hex)
math(EXPR NUBRAK_SCREENSHOT_WIDTH "0x${width_hex}")
math(EXPR NUBRAK_SCREENSHOT_HEIGHT "0x${height_hex}")
set(NUBRAK_PREFIX "${CMAKE_INSTALL_PREFIX}")
nubrak_prefix_folder(BINDIR "${NUBRAK_PREFIX}" "${NUBRAK_BINDIR_RELATIVE}")
set(BUS_NAME "${NUBRAK_BUS_NAME}")
nubrak_prefix_folder(share "${NUBRAK_PREFIX}" "${NUBRAK_DATADIR_RELATIVE}")
set(PROVIDED_BINARIES "")
foreach(program ${NUBRAK_PROGRAMS})
  string(APPEND PROVIDED_BINARIES "    <binary>${program}</binary>\n")
endforeach()
configure_file("${NUBRAK_SOURCE}/nubrak.desktop.in" "${NUBRAK_STAGE}/${BUS_NAME}.desktop" @ONLY)
configure_file("${NUBRAK_SOURCE}/nubrak.service.in" "${NUBRAK_STAGE}/${BUS_NAME}.service" @ONLY)
configure_file("${NUBRAK_SOURCE}/nubrak.metainfo.xml.in"
               "${NUBRAK_STAGE}/${BUS_NAME}.metainfo.xml" @ONLY)
file(INSTALL DESTINATION "${share}/applications" TYPE FILE FILES "${NUBRAK_STAGE}/${BUS_NAME}.desktop")
file(INSTALL DESTINATION "${share}/dbus-1/services" TYPE FILE FILES "${NUBRAK_STAGE}/${BUS_NAME}.service")
file(INSTALL DESTINATION "${share}/metainfo" TYPE FILE FILES "${NUBRAK_STAGE}/${BUS_NAME}.metainfo.xml")
