# The install tree: bin/quorvane, share/quorvane/importer/ with the worker,
# its modules and the common library (as <build>/resources/importer/), the
# desktop entry and the icons. Included once every target is defined.
include(GNUInstallDirs)
set(QV_INSTALL_RESOURCES "share/quorvane")
set(QV_INSTALL_IMPORTER "${QV_INSTALL_RESOURCES}/importer")

# The worker and the modules find the common library through their own $ORIGIN.
set_target_properties(qv_common PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS run_import qv_common
  RUNTIME DESTINATION "${QV_INSTALL_IMPORTER}"
  LIBRARY DESTINATION "${QV_INSTALL_IMPORTER}")
get_property(qv_modules GLOBAL PROPERTY QV_MODULE_TARGETS)
if(qv_modules)
  install(TARGETS ${qv_modules} LIBRARY DESTINATION "${QV_INSTALL_IMPORTER}")
endif()

if(TARGET quorvane)
  set_target_properties(quorvane PROPERTIES INSTALL_RPATH "$ORIGIN/../${QV_INSTALL_IMPORTER}")
  install(TARGETS quorvane RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  configure_file("${PROJECT_SOURCE_DIR}/host/gtk/desktop/quorvane.desktop.in"
                 "${CMAKE_BINARY_DIR}/${QV_IDENTIFIER}.desktop" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/${QV_IDENTIFIER}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${PROJECT_SOURCE_DIR}/host/icons/32x32.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps"
          RENAME "${QV_IDENTIFIER}.png")
endif()
