# The Debian packages, one per install component, built by `make package` (cpack -G DEB).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kesto)
set(CPACK_PACKAGE_VENDOR "kesto and tarnel developers")
set(KESTO_PACKAGE_MAINTAINER "kesto and tarnel developers <kesto@example.org>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME kesto)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION electronics)
# Depends computed by dpkg-shlibdeps from what the programs and the library link.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The library's folder is the dynamic loader's: a trigger brings its cache up to date
# (scripts of our own keep cpack from calling ldconfig in them); udev rereads its rules.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/triggers
    ${CMAKE_CURRENT_SOURCE_DIR}/postinst ${CMAKE_CURRENT_SOURCE_DIR}/postrm)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "in-circuit flash programmer for the QM4870 on a parallel port
tarnel programs, verifies and reads the 32 KiB flash of a Vantrel QM4870
(8051) through the parallel port, in a dialog or unattended from its
command line; tarnelc does the same from scripts and terminals. vtarget
manages the state files of the simulated device that lets every action
be tried without a chip. The library libkesto.so.1 holds the logic
behind a plain C interface.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME kesto-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "kesto (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "QM4870 flash programmer library: development files
The C header kesto/kesto.h, the libkesto.so link, the pkg-config file
kesto.pc and the CMake package (find_package(kesto), target kesto::kesto)
for programs of one's own that program a QM4870 through libkesto.")

# Gzipped manual pages and changelogs, an absolute prefix in kesto.pc.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian_staging.cmake)

include(CPack)
