# What makes Lumenade at home on a Linux desktop besides its programs and data: the desktop
# file, the AppStream entry, the icon in every size desktops look for, the manual pages and the
# bash completion; then the Debian package CPack builds from an installation under /usr
# (`cmake --build build --target package`).

set(LUMENADE_APP_ID org.lumenade.Lumenade)
set(data ${CMAKE_SOURCE_DIR}/data)
set(generated)

# Manual pages, compressed as Debian installs them (gzip -9n: no name or time stamp inside, so
# the same page always gives the same bytes).
set(man_pages lumenade-cli.1)
if(TARGET lumenade)
  list(APPEND man_pages lumenade.1)
endif()
foreach(page ${man_pages})
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${data}/man/${page} ${gz}
    DEPENDS ${data}/man/${page} VERBATIM)
  list(APPEND generated ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${data}/bash-completion/lumenade-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(TARGET lumenade)
  install(FILES ${data}/${LUMENADE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${data}/${LUMENADE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon: the drawing itself, and pictures of it in the sizes of the hicolor theme, drawn
  # from the drawing at build time.
  set(icon ${data}/icons/${LUMENADE_APP_ID}.svg)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  find_program(RSVG_CONVERT rsvg-convert)
  if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert draws the program's icons: install librsvg2-bin "
      "(scripts/install-deps.sh does)")
  endif()
  set(LUMENADE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
  foreach(size ${LUMENADE_ICON_SIZES})
    set(folder ${CMAKE_BINARY_DIR}/icons/${size}x${size})
    add_custom_command(OUTPUT ${folder}/${LUMENADE_APP_ID}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size}
        --output ${folder}/${LUMENADE_APP_ID}.png ${icon}
      DEPENDS ${icon} VERBATIM)
    list(APPEND generated ${folder}/${LUMENADE_APP_ID}.png)
    install(FILES ${folder}/${LUMENADE_APP_ID}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
add_custom_target(lumenade_desktop_files ALL DEPENDS ${generated})

# The Debian package: lumenade_<version>_<architecture>.deb, its dependencies found from the
# programs' libraries by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumenade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrelsoft)
set(CPACK_PACKAGE_CONTACT "Lumenade developers <support@lumenade.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo effects and presets, with a tool for batch work")
# The summary above is the first line; this text follows it.
set(CPACK_PACKAGE_DESCRIPTION "Lumenade applies photo effects to pictures: contrast, saturation, soften, blur,
bloom, frames, glitter stars, pencil sketch and many special effects, alone or
as presets. Compare before and after, accept or reject, and save.
.
The same engine drives lumenade-cli, a command-line tool that applies effect
lines and presets to files, many photos at once.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
