# Run by cpack on its staging tree, for Debian's conventions: manual pages and
# changelogs gzipped (best ratio, no time stamp, so that the same tree packs the
# same), kesto.pc naming its prefix outright, as the system's own files do, and the
# library's Depends from dpkg-shlibdeps.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")

set(documents ${staged})
list(FILTER documents INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$|/share/doc/[^/]+/changelog$")
foreach(file IN LISTS documents)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()

set(pkgconfig ${staged})
list(FILTER pkgconfig INCLUDE REGEX "/pkgconfig/kesto\\.pc$")
foreach(file IN LISTS pkgconfig)
  file(READ "${file}" text)
  string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=${CPACK_PACKAGING_INSTALL_PREFIX}" text
         "${text}")
  file(WRITE "${file}" "${text}")
endforeach()

# dpkg-shlibdeps wants the folder it runs in to hold debian/control.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(WRITE "${stage}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O "${CPACK_KESTO_LIBRARY}"
  WORKING_DIRECTORY "${stage}" OUTPUT_VARIABLE substvars ERROR_VARIABLE errors
  RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${stage}/debian")
if(failed)
  message(FATAL_ERROR "dpkg-shlibdeps ${CPACK_KESTO_LIBRARY} failed: ${errors}")
endif()
string(REGEX REPLACE "^.*Depends=([^\n]*).*$" "\\1" CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS
       "${substvars}")
