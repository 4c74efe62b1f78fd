# The Debian packages, one per install component, built by `make package` (cpack -G DEB).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kesto)
set(CPACK_PACKAGE_VENDOR "kesto and tarnel developers")
set(KESTO_PACKAGE_MAINTAINER "kesto and tarnel developers <kesto@example.org>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE kesto)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library tarnel tarnelc dev store)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${kesto_package_${component}})
endforeach()

# Depends computed by dpkg-shlibdeps from what the programs and libraries link. The
# programs' own library is looked for in the library's staging folder, beside theirs
# (dpkg-shlibdeps runs in a package's folder), and depended on by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ../library${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set(kesto_library_dependency "${kesto_package_library} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The library's folder is the dynamic loader's: a trigger brings its cache up to date.
# cpack would write ldconfig calls into maintainer scripts of its own for a package
# whose libraries it looks at, so the library's Depends come from dpkg-shlibdeps run
# in debian_staging.cmake, and its shlibs file from here.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
set(CPACK_KESTO_LIBRARY
    library${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libkesto.so.${PROJECT_VERSION})
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/shlibs
  "libkesto ${PROJECT_VERSION_MAJOR} ${kesto_package_library} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/triggers
    ${CMAKE_CURRENT_BINARY_DIR}/shlibs)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "QM4870 flash programmer library
libkesto.so.1 holds the logic of the kesto programmers for the Vantrel
QM4870 (8051) on a PC parallel port behind a plain C interface: port
access, the serial programming link, the programming transaction, the
flash test, Intel HEX files and the virtual target that simulates the
device. It needs no GUI toolkit: the programming dialog comes with the
package tarnel.")

set(CPACK_DEBIAN_TARNEL_PACKAGE_SECTION electronics)
# The dialog's module and the library it serves are one version.
set(CPACK_DEBIAN_TARNEL_PACKAGE_DEPENDS "${kesto_library_dependency}")
set(CPACK_COMPONENT_TARNEL_DESCRIPTION
    "QM4870 flash programmer with a dialog
tarnel programs, verifies and reads the 32 KiB flash of a Vantrel QM4870
(8051) through the parallel port, in a dialog or unattended from its
command line. The package holds the dialog's module on wxWidgets, which
libkesto opens for every program that shows the dialog, and tarnel's
menu entry for Intel HEX files.")

set(CPACK_DEBIAN_TARNELC_PACKAGE_SECTION electronics)
# adduser makes the gpio rule's group.
set(CPACK_DEBIAN_TARNELC_PACKAGE_DEPENDS "${kesto_library_dependency}, adduser")
# The FTDI and gpio cables' libraries, each opened only when its cable is used, and the
# store's modules.
set(CPACK_DEBIAN_TARNELC_PACKAGE_RECOMMENDS "libftdi1-2, libgpiod2, ${kesto_package_store}")
# udev rereads its rules when the parallel-port, gpio and FTDI rules come or go; the
# gpio rule's group is made when it is not there.
set(CPACK_DEBIAN_TARNELC_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/postrm)
set(CPACK_COMPONENT_TARNELC_DESCRIPTION
    "QM4870 flash programmer for scripts and terminals
tarnelc programs, verifies and reads the 32 KiB flash of a Vantrel QM4870
(8051) through the parallel port, and runs the flash test, from scripts,
terminals and production lines: status on stdout, progress on stderr,
exit codes, several boards at once. It needs no display. vtarget manages
the state files of the simulated device that lets every action be tried
without a chip. The udev rules give the parallel ports to group lp, the
gpiochips to group gpio and the FTDI adapters to group plugdev.")

set(CPACK_DEBIAN_STORE_PACKAGE_SECTION electronics)
# The backends and the library that opens them are one version.
set(CPACK_DEBIAN_STORE_PACKAGE_DEPENDS "${kesto_library_dependency}")
set(CPACK_COMPONENT_STORE_DESCRIPTION
    "QM4870 flash programmer: production store backends
The modules that libkesto opens for tarnelc --store: the SQLite store
for the stations of one PC and the PostgreSQL store for a line of
several, which hand out serial numbers and keep one record per board
for reports, histories and CSV exports.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${kesto_library_dependency}")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "QM4870 flash programmer library: development files
The C header kesto/kesto.h, the libkesto.so link, the pkg-config file
kesto.pc and the CMake package (find_package(kesto), target kesto::kesto)
for programs of one's own that program a QM4870 through libkesto, with
an example program.")

# Gzipped manual pages and changelogs, an absolute prefix in kesto.pc, the library's
# Depends.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian_staging.cmake)

include(CPack)
