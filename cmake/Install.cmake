# SPDX-License-Identifier: MIT
# Where the installed program finds its pieces, and the package controller authors build against.
include(CMakePackageConfigHelpers)

# The installed program and its simulator find libkaleidon-controller relative to themselves, so
# the tree works under any prefix, moved or unpacked anywhere. The build tree is laid out as the
# installed tree, so they are linked with that same run path: installing then copies them as they
# are, and nothing of the build folder's path is left in them (their build IDs included), so two
# builds in two folders give the same files.
function(kaleidon_rpath_to_libdir target from_dir)
  file(RELATIVE_PATH to_libdir "/prefix/${from_dir}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
  string(REGEX REPLACE "/$" "" to_libdir "${to_libdir}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}" BUILD_WITH_INSTALL_RPATH ON)
endfunction()
kaleidon_rpath_to_libdir(kaleidon-test "${CMAKE_INSTALL_BINDIR}")
kaleidon_rpath_to_libdir(kaleidon_simulator "${KALEIDON_CONTROLLER_DIR}")
kaleidon_rpath_to_libdir(kaleidon-controller-host "${KALEIDON_HOST_DIR}")

# find_package(KaleidonController) gives Kaleidon::Controller and kaleidon_add_controller_plugin().
set(KALEIDON_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/KaleidonController")
install(EXPORT KaleidonControllerTargets NAMESPACE Kaleidon:: DESTINATION "${KALEIDON_PACKAGE_DIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/KaleidonControllerConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/cmake/KaleidonControllerConfig.cmake"
                              INSTALL_DESTINATION "${KALEIDON_PACKAGE_DIR}")
# The package carries the SDK's version, not the program's: a plugin asks for the contract it was written to.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/cmake/KaleidonControllerConfigVersion.cmake"
                                 VERSION ${KALEIDON_SDK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/cmake/KaleidonControllerConfig.cmake"
              "${PROJECT_BINARY_DIR}/cmake/KaleidonControllerConfigVersion.cmake"
              "${CMAKE_CURRENT_LIST_DIR}/KaleidonControllerPlugin.cmake"
        DESTINATION "${KALEIDON_PACKAGE_DIR}")

# The same SDK for authors who build without CMake: pkg-config --cflags --libs kaleidon-controller.
# Its paths are relative to the file itself, so a moved or unpacked tree still works.
set(KALEIDON_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH KALEIDON_PKGCONFIG_TO_PREFIX "/prefix/${KALEIDON_PKGCONFIG_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" KALEIDON_PKGCONFIG_TO_PREFIX "${KALEIDON_PKGCONFIG_TO_PREFIX}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/kaleidon-controller.pc.in" "${PROJECT_BINARY_DIR}/kaleidon-controller.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/kaleidon-controller.pc" DESTINATION "${KALEIDON_PKGCONFIG_DIR}")

# The guide and the example travel with the SDK, so an author needs nothing else.
install(FILES "${PROJECT_SOURCE_DIR}/docs/controller-guide.md" DESTINATION "${KALEIDON_DOC_DIR}")
# Named one by one, so that a build folder made inside an example stays out.
set(kaleidon_example "${PROJECT_SOURCE_DIR}/examples/minimal-controller")
install(FILES "${kaleidon_example}/CMakeLists.txt" "${kaleidon_example}/MinimalController.cpp"
              "${kaleidon_example}/minimal-controller.json"
        DESTINATION "${KALEIDON_DOC_DIR}/examples/minimal-controller")
# A script and its golden file for the simulator's deterministic mode, as the guide plays them.
install(FILES "${PROJECT_SOURCE_DIR}/examples/scripts/comet-run.jsonl"
              "${PROJECT_SOURCE_DIR}/examples/scripts/comet-run.golden.jsonl"
        DESTINATION "${KALEIDON_DOC_DIR}/examples/scripts")
