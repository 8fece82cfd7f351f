# Installs Hearback like any desktop application and packs it as a Debian package:
#   cmake --install <build>            bin/hearback, its desktop entry, icon and AppStream metainfo, the
#                                      udev rule that lets the user at the seat read the foot pedals,
#                                      and the recogniser
#   cd <build> && cpack -G DEB         hearback_3.0.0_amd64.deb
include(GNUInstallDirs)

install(TARGETS hearback RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${HEARBACK_DATA_DIR}/${HEARBACK_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${HEARBACK_DATA_DIR}/${HEARBACK_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${HEARBACK_DATA_DIR}/${HEARBACK_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Under the prefix, not in /etc: /usr/lib/udev/rules.d for the package, where a local rule can override it.
install(FILES ${HEARBACK_DATA_DIR}/70-hearback-pedals.rules DESTINATION lib/udev/rules.d)
# The recogniser's worker and the script that makes its Python environment (scripts/setup-recognizer).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/recognizer/ DESTINATION ${CMAKE_INSTALL_DATADIR}/hearback/recognizer
  FILES_MATCHING PATTERN "*.py" PATTERN "requirements*.txt" PATTERN "tests" EXCLUDE PATTERN "__pycache__" EXCLUDE)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/setup-recognizer DESTINATION ${CMAKE_INSTALL_DATADIR}/hearback/scripts)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hearback)
set(CPACK_PACKAGE_VERSION 3.0.0)
set(CPACK_PACKAGE_VENDOR Hearback-Team)
set(CPACK_PACKAGE_CONTACT "Hearback-Team <hearback@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Repeats a short stretch of a recording while you type")
set(CPACK_PACKAGE_DESCRIPTION [[
Hearback helps to transcribe recorded conversations and interviews. It plays
an audio or video file and keeps jumping back to the start of a short stretch
while you type what was said. Keys that work while typing move the stretch
through the recording. German user interface.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# dpkg-shlibdeps finds the Qt 6 and libmpv libraries the program links; the packages below are
# loaded at run time instead: Qt's X11/Wayland platform plugins, its SVG icon engine and the face
# both windows are laid out for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-liberation2")
# German texts in Qt's own dialogs and context menus; the German dictionary for spell checking.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, hunspell-de-de")
include(CPack)

if(BUILD_TESTING)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)

  add_test(NAME desktop_entry_valid
    COMMAND ${DESKTOP_FILE_VALIDATE} ${HEARBACK_DATA_DIR}/${HEARBACK_APP_ID}.desktop)
  add_test(NAME metainfo_valid
    COMMAND ${APPSTREAMCLI} validate --no-net ${HEARBACK_DATA_DIR}/${HEARBACK_APP_ID}.metainfo.xml)
  add_test(NAME install_layout
    COMMAND ${CMAKE_COMMAND}
      -D BUILD_DIR=${CMAKE_BINARY_DIR}
      -D PREFIX=${CMAKE_BINARY_DIR}/install-layout-test
      -D APP_ID=${HEARBACK_APP_ID}
      -P ${CMAKE_CURRENT_LIST_DIR}/CheckInstall.cmake)
  add_test(NAME mime_association
    COMMAND ${CMAKE_COMMAND}
      -D BUILD_DIR=${CMAKE_BINARY_DIR}
      -D PREFIX=${CMAKE_BINARY_DIR}/mime-association-test
      -D APP_ID=${HEARBACK_APP_ID}
      -P ${CMAKE_CURRENT_LIST_DIR}/CheckMimeAssociation.cmake)
  set_tests_properties(mime_association PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
  add_test(NAME layers_point_down
    COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)
  # The program's own command line, before any window: --version prints and ends with 0, an unknown
  # option ends with 2 (the shell adds the exit code to the output that is matched).
  add_test(NAME command_line_version
    COMMAND sh -c "\"$0\" --version; echo \"exit $?\"" $<TARGET_FILE:hearback>)
  set_tests_properties(command_line_version PROPERTIES
    PASS_REGULAR_EXPRESSION "^Hearback ${PROJECT_VERSION}\nexit 0\n$")
  add_test(NAME command_line_unknown_option
    COMMAND sh -c "\"$0\" --laut 2>&1; echo \"exit $?\"" $<TARGET_FILE:hearback>)
  set_tests_properties(command_line_unknown_option PROPERTIES
    PASS_REGULAR_EXPRESSION "^hearback: unbekannte Option[^\n]*\nexit 2\n$")
  set_tests_properties(desktop_entry_valid metainfo_valid install_layout mime_association layers_point_down
    command_line_version command_line_unknown_option PROPERTIES TIMEOUT 120)
endif()
