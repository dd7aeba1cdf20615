# The service's run-time files, laid out alike in the build tree and in an install prefix
# (src/common/install_layout.h):
#   <prefix>/bin/kalvex-os                 the executable (build tree: <build>/app/kalvex-os)
#   <prefix>/lib/kalvex-os/                libOCR, libtree_sitter, the model runtime
#   <prefix>/share/kalvex-os/assets/       models, vocabularies, deployment.json
# In the build tree <build>/lib/kalvex-os is a link to <build>/bin and the models are links to
# the repository's assets, so a retrained model is used without a copy step.
set(KALVEX_NATIVE_LIBRARIES tensorflowlite_c-linux kalvex_native_ocr kalvex_native_tree_sitter)
set(_bundle ${PROJECT_BINARY_DIR}/share/kalvex-os/assets)

file(MAKE_DIRECTORY ${_bundle} ${PROJECT_BINARY_DIR}/lib ${PROJECT_BINARY_DIR}/bin)
file(CREATE_LINK ../bin ${PROJECT_BINARY_DIR}/lib/kalvex-os SYMBOLIC)
file(GLOB _models CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
foreach(model IN LISTS _models)
  get_filename_component(name ${model} NAME)
  file(CREATE_LINK ${model} ${_bundle}/${name} SYMBOLIC)
endforeach()

add_custom_target(kalvex_deployment_info ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${_bundle}/deployment.json
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/write_deployment.cmake
  BYPRODUCTS ${_bundle}/deployment.json
  COMMENT "Build information"
  VERBATIM)

if(TARGET kalvex-os)
  # Building the executable gives a tree it runs from.
  add_dependencies(kalvex-os kalvex_deployment_info ${KALVEX_NATIVE_LIBRARIES})
  install(TARGETS kalvex-os RUNTIME DESTINATION bin)
endif()
install(TARGETS ${KALVEX_NATIVE_LIBRARIES} LIBRARY DESTINATION lib/kalvex-os)
install(FILES ${_models} ${_bundle}/deployment.json DESTINATION share/kalvex-os/assets)
install(FILES README.md DESTINATION share/doc/kalvex-os)
install(FILES config/development.env DESTINATION share/doc/kalvex-os RENAME env.example)

# `make package`: a Debian package of the install tree. Its dependencies are computed from the
# shared libraries the installed programs and libraries link (dpkg-shlibdeps), plus the OCR
# language data, which nothing links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvex-os)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kalvex OS maintainers <maintainers@kalvex.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Local service that keeps, classifies and serves saved code snippets")
set(CPACK_PACKAGE_DESCRIPTION
    "Kalvex OS keeps a user's saved code snippets in a local store, classifies them on the device and serves them over a local HTTP/JSON and websocket API to editor, IDE and browser plug-ins.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng")
set(CPACK_STRIP_FILES ON)
include(CPack)
