# `make install`: the program, its desktop entry, its icon in the hicolor theme and its
# AppStream metainfo, under CMAKE_INSTALL_PREFIX (DESTDIR honoured by `cmake --install`).
# ffmpeg is found at run time as always (beside the program, then on the PATH).
include(GNUInstallDirs)
set(KADRILUX_APP_ID io.github.kadrilux.Kadrilux)
set(DESKTOP_DATA "${CMAKE_SOURCE_DIR}/data")

install(TARGETS kadrilux kadrilux-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${DESKTOP_DATA}/${KADRILUX_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The release date follows SOURCE_DATE_EPOCH when it is set, so a rebuild of a release is
# byte for byte the same.
string(TIMESTAMP KADRILUX_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file("${DESKTOP_DATA}/${KADRILUX_APP_ID}.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/${KADRILUX_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/${KADRILUX_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The scalable icon, and pictures at the sizes panels, docks and software centres ask for.
set(ICON_SVG "${DESKTOP_DATA}/${KADRILUX_APP_ID}.svg")
install(FILES "${ICON_SVG}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(ICON_PNGS)
foreach(size 16 32 48 64 128 256)
  set(png "${CMAKE_BINARY_DIR}/icons/${size}/${KADRILUX_APP_ID}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}"
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o "${png}" "${ICON_SVG}"
    DEPENDS "${ICON_SVG}" VERBATIM)
  install(FILES "${png}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND ICON_PNGS "${png}")
endforeach()
add_custom_target(kadrilux_icons ALL DEPENDS ${ICON_PNGS})
