# The Windows download: qadb.exe with the two DLLs it loads, the README and the license, in one
# zip made with every build (build/windows/qadb-VERSION-win32.zip). Debian's zip makes it.
find_program(QADB_ZIP zip REQUIRED)
set(QADB_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/qadb-${PROJECT_VERSION}-win32.zip)
set(QADB_WINDOWS_ZIP_DIR ${PROJECT_BINARY_DIR}/zip/qadb-${PROJECT_VERSION}-win32)
add_custom_command(
  OUTPUT ${QADB_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/zip ${QADB_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QADB_WINDOWS_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:qadb> $<TARGET_FILE:qafilter> $<TARGET_FILE:brelix>
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${QADB_WINDOWS_ZIP_DIR}
  # One folder inside, so that unpacking puts the five files together; -X: no Unix owners.
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/zip ${QADB_ZIP} -q -X -r ${QADB_WINDOWS_ZIP}
          qadb-${PROJECT_VERSION}-win32
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS qadb qafilter brelix ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Making ${QADB_WINDOWS_ZIP}")
add_custom_target(qadb_windows_zip ALL DEPENDS ${QADB_WINDOWS_ZIP})
