# SPDX-License-Identifier: MIT
# The Debian package: `cpack` in a build configured with CMAKE_INSTALL_PREFIX=/usr (scripts/check-deb.sh
# builds and checks one) writes kaleidon-test_<version>_<arch>.deb.
set(KALEIDON_PACKAGE_MAINTAINER "Kaleidon Test Bench developers <kaleidon-test@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kaleidon-test)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALEIDON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One window drives an emulator controller: pick a game, start, pause and stop
it, press the cabinet buttons, watch the solenoid log and edit the display
settings. A simulated controller is built in; a controller plugin installed
below Qt's plugin folder takes its place.

Also holds the SDK for controller authors: the contract headers, a CMake
package (find_package(KaleidonController)), a guide and an example, and
kaleidon-check, which checks a controller plugin against the contract
unattended, for CI.")
# Qt's runtime libraries and the C++ runtime, found from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}")
# The window's captions fit their places in Liberation Sans, which it picks where installed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# What building a controller plugin against the SDK takes.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-base-dev, cmake, g++")
# Plugins packaged elsewhere then depend on a kaleidon-test with the same library ABI.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
