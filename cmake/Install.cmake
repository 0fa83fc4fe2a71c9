# `cmake --install` puts the program, its icon and a desktop entry in the
# usual places of the prefix, so that it appears in a desktop's application menu.
include(GNUInstallDirs)
if(TARGET rorIroz)
  install(TARGETS rorIroz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/resources/rorIroz.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
  # The desktop entry names the installed program by its full path, quoted
  # as the Desktop Entry rules want it.
  set(RORIROZ_EXEC "\"${CMAKE_INSTALL_FULL_BINDIR}/rorIroz\"")
  configure_file(${PROJECT_SOURCE_DIR}/resources/rorIroz.desktop.in
                 ${PROJECT_BINARY_DIR}/rorIroz.desktop @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/rorIroz.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
