# What `cmake --install` puts under the prefix, and the Debian package of the same files:
#   bin/qadb                       finds the filter through a path relative to itself
#   lib/libqafilter.so*            the filter, versioned, with a SONAME; lib/libbrelix.so beside it
#   lib/libqadb_sqlite.so          the SQLite extension (`.load libqadb_sqlite`), beside the filter
#   include/qafilter.h             the C interface
#   lib/pkgconfig/qafilter.pc      for pkg-config
#   lib/cmake/qafilter/            find_package(qafilter) giving qafilter::qafilter
#   share/man/man1/qadb.1          the manual page
#   share/bash-completion/completions/qadb
#   share/doc/qadb/copyright       the license (MIT), where Debian keeps a package's
include(CMakePackageConfigHelpers)


install(TARGETS qadb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# brelix goes in the export set because the filter links it (qafilter::brelix).
install(TARGETS qafilter brelix EXPORT qafilterTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/qafilter.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The extension finds the filter (the libqafilter.so link) and libbrelix.so in its own folder.
install(TARGETS qadb_sqlite LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The .pc file names the prefix relative to itself, so an installed tree can be moved.
file(RELATIVE_PATH QADB_PREFIX_FROM_PCDIR "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qafilter.pc.in ${PROJECT_BINARY_DIR}/qafilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qafilter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(QAFILTER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qafilter)
install(EXPORT qafilterTargets NAMESPACE qafilter:: DESTINATION ${QAFILTER_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qafilterConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qafilterConfig.cmake INSTALL_DESTINATION ${QAFILTER_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qafilterConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qafilterConfig.cmake ${PROJECT_BINARY_DIR}/qafilterConfigVersion.cmake
        DESTINATION ${QAFILTER_CMAKE_DIR})

install(FILES ${QADB_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QADB_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qadb RENAME copyright)

# The Debian package of the same files (cpack -G DEB in the build folder), its dependencies found
# by dpkg-shlibdeps from what the programs and libraries link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qadb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "qadb developers <qadb@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "qadb converts Q&A Database flat-file databases to CSV, TSV, JSON Lines, SQLite, xlsx or SQL.\n\
The package also holds the qafilter library with its C header, pkg-config file and CMake package,\n\
and the SQLite extension libqadb_sqlite.so, which queries databases in place as virtual tables.")
include(CPack)
