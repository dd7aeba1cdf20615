# The service's run-time files, laid out alike in the build tree and in an install prefix
# (src/common/install_layout.h):
#   <prefix>/bin/kalvex-os                 the executable (build tree: <build>/app/kalvex-os)
#   <prefix>/lib/kalvex-os/                libOCR, libtree_sitter, the model runtime
#   <prefix>/share/kalvex-os/assets/       models, vocabularies, deployment.json
#   <prefix>/share/kalvex-os/defaults.env  the default settings
#   <prefix>/share/icons/hicolor/          the program's icon (SVG and PNG sizes)
# In the build tree <build>/lib/kalvex-os is a link to <build>/bin and the models and default
# settings are links to the repository's files, so a retrained model is used without a copy step.
set(KALVEX_NATIVE_LIBRARIES tensorflowlite_c-linux kalvex_native_ocr kalvex_native_tree_sitter)
set(_bundle ${PROJECT_BINARY_DIR}/share/kalvex-os/assets)

file(MAKE_DIRECTORY ${_bundle} ${PROJECT_BINARY_DIR}/lib ${PROJECT_BINARY_DIR}/bin)
file(CREATE_LINK ../bin ${PROJECT_BINARY_DIR}/lib/kalvex-os SYMBOLIC)
file(GLOB _models CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
foreach(model IN LISTS _models)
  get_filename_component(name ${model} NAME)
  file(CREATE_LINK ${model} ${_bundle}/${name} SYMBOLIC)
endforeach()
set(_defaults ${PROJECT_SOURCE_DIR}/config/defaults.env)
file(CREATE_LINK ${_defaults} ${PROJECT_BINARY_DIR}/share/kalvex-os/defaults.env SYMBOLIC)
set(_icons ${PROJECT_BINARY_DIR}/share/icons/hicolor)
file(MAKE_DIRECTORY ${_icons}/scalable/apps)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/host/linux/icons/kalvex-os.svg ${_icons}/scalable/apps/kalvex-os.svg SYMBOLIC)

add_custom_target(kalvex_deployment_info ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${_bundle}/deployment.json
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/write_deployment.cmake
  BYPRODUCTS ${_bundle}/deployment.json
  COMMENT "Build information"
  VERBATIM)

if(TARGET kalvex-os)
  # Building the executable gives a tree it runs from (and installs from: see the end).
  add_dependencies(kalvex-os kalvex_deployment_info ${KALVEX_NATIVE_LIBRARIES})
  install(TARGETS kalvex-os RUNTIME DESTINATION bin)
endif()
install(TARGETS ${KALVEX_NATIVE_LIBRARIES} LIBRARY DESTINATION lib/kalvex-os)
install(FILES ${_models} ${_bundle}/deployment.json DESTINATION share/kalvex-os/assets)
install(FILES ${_defaults} DESTINATION share/kalvex-os)
install(FILES host/linux/icons/kalvex-os.svg DESTINATION share/icons/hicolor/scalable/apps)
# The PNG sizes are drawn by the desktop face's own code (host/qt/write_theme_icons.cpp).
if(TARGET kalvex_theme_icons)
  install(DIRECTORY ${_icons}/ DESTINATION share/icons/hicolor FILES_MATCHING PATTERN "*.png")
endif()
install(FILES README.md DESTINATION share/doc/kalvex-os)
install(FILES config/kalvex-os.env.example DESTINATION share/doc/kalvex-os RENAME env.example)

# The package's documents: copyright, and the change log and manual page compressed as Debian
# wants them (gzip -9, no name or time stamp in the header, so the same input gives the same file).
set(_docs ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_docs})
set(KALVEX_VERSION ${PROJECT_VERSION})
configure_file(packaging/changelog ${_docs}/changelog @ONLY)
configure_file(packaging/kalvex-os.1 ${_docs}/kalvex-os.1 @ONLY)
add_custom_command(OUTPUT ${_docs}/changelog.gz ${_docs}/kalvex-os.1.gz
  COMMAND gzip -9n -f -k changelog kalvex-os.1
  DEPENDS ${_docs}/changelog ${_docs}/kalvex-os.1
  WORKING_DIRECTORY ${_docs}
  VERBATIM)
add_custom_target(kalvex_package_documents ALL DEPENDS ${_docs}/changelog.gz ${_docs}/kalvex-os.1.gz)
install(FILES packaging/copyright ${_docs}/changelog.gz DESTINATION share/doc/kalvex-os)
install(FILES ${_docs}/kalvex-os.1.gz DESTINATION share/man/man1)

# `cmake --install` right after `make run` (which builds only the executable and its
# dependencies) finds every file the rules above take from the build tree: the executable's
# build makes the small ones it does not need to run too.
if(TARGET kalvex-os)
  add_dependencies(kalvex-os kalvex_package_documents)
  if(TARGET kalvex_theme_icons)
    add_dependencies(kalvex-os kalvex_theme_icons)
  endif()
endif()

# `make package`: a Debian package of the install tree. Its dependencies are computed from the
# shared libraries the installed programs and libraries link (dpkg-shlibdeps, run by
# cmake/package_depends.cmake when the package is made), plus the OCR language data, which
# nothing links. CPack's own computation is off: it would also add ldconfig calls for our private
# libraries, which are found by RUNPATH, not by the linker's cache.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvex-os)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kalvex OS maintainers <maintainers@kalvex.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Local service that keeps, classifies and serves saved code snippets")
# Lines of the long description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Kalvex OS keeps a user's saved code snippets in a local store, classifies
them on the device and serves them over a local HTTP/JSON and websocket API
to editor, IDE and browser plug-ins. It runs as a desktop program with a
status window and a tray icon, or headless without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(KALVEX_PACKAGE_BINARIES $<TARGET_FILE:kalvex-os>)
foreach(library IN LISTS KALVEX_NATIVE_LIBRARIES)
  list(APPEND KALVEX_PACKAGE_BINARIES $<TARGET_FILE:${library}>)
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/binaries.txt CONTENT "$<JOIN:${KALVEX_PACKAGE_BINARIES},\n>\n")
set(CPACK_KALVEX_BINARIES_LIST ${PROJECT_BINARY_DIR}/packaging/binaries.txt)
set(CPACK_KALVEX_PRIVATE_LIBRARIES ${PROJECT_BINARY_DIR}/bin)
set(CPACK_KALVEX_EXTRA_DEPENDS "tesseract-ocr-eng")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_depends.cmake)
set(CPACK_STRIP_FILES ON)
include(CPack)
