# Installation and packages: a Debian package on Linux, a .zip on Windows.

set(CPACK_PACKAGE_NAME daqsplit)
set(CPACK_PACKAGE_VENDOR "daqsplit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Splits probe-station measurement files into comma-delimited section files")
set(CPACK_PACKAGE_CONTACT "daqsplit developers <maintainers@users.noreply.c-seed-59aeead7.example>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

# What an install puts in place is kept beside the build for uninstall, in
# a record of its own: cpack, run in the same build folder, rewrites
# CMake's install_manifest.txt with its staged files. The first step runs
# before any file is installed, the second after the last (end of this
# file).
set(INSTALL_RECORD ${PROJECT_BINARY_DIR}/daqsplit_installed.txt)
if(WIN32)
  set(install_dirs .)
else()
  include(GNUInstallDirs)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/daqsplit)
  set(install_dirs ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${doc_dir}/examples)
endif()
install(CODE "set(INSTALL_RECORD \"${INSTALL_RECORD}\")\nset(INSTALL_DIRS \"${install_dirs}\")\nset(RECORD_STEP begin)")
install(SCRIPT cmake/install_record.cmake)

if(WIN32)
  # A .zip to unpack anywhere: the program, a README written for Windows
  # users, the licence and the gnuplot script, as text files with the line
  # ends Windows editors expect, and the sample.
  foreach(text packaging/README-windows.txt:README.txt LICENSE:LICENSE.txt examples/plot_sections.gp:plot_sections.gp)
    string(REPLACE ":" ";" pair ${text})
    list(GET pair 0 source)
    list(GET pair 1 target)
    file(READ "${PROJECT_SOURCE_DIR}/${source}" content)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE "${PROJECT_BINARY_DIR}/${target}" "${content}")
    install(FILES "${PROJECT_BINARY_DIR}/${target}" DESTINATION .)
  endforeach()
  install(TARGETS daqsplit RUNTIME DESTINATION .)

  # A version resource: the file's properties show the version, what it is
  # and its licence, taken from the licence's own first lines.
  enable_language(RC)
  file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" license_head LIMIT_COUNT 3)
  list(GET license_head 0 LICENSE_NAME)
  list(GET license_head 2 COPYRIGHT_LINE)
  # Which exe it is, in the description too: both carry one version.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(WINDOWS_BITS 64)
    set(MANIFEST_ARCHITECTURE amd64)
  else()
    set(WINDOWS_BITS 32)
    set(MANIFEST_ARCHITECTURE x86)
  endif()
  configure_file(packaging/daqsplit.manifest daqsplit.manifest @ONLY)
  configure_file(packaging/daqsplit.rc.in daqsplit.rc @ONLY)
  target_sources(daqsplit PRIVATE ${PROJECT_BINARY_DIR}/daqsplit.rc)
  install(FILES examples/sample.prb DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  install(TARGETS daqsplit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The manual page and the changelog compressed, as Debian's policy wants
  # them; -n keeps the archives the same from build to build.
  find_program(GZIP gzip REQUIRED)
  foreach(source docs/daqsplit.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${name}.gz
      COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${name}.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/${source})
    list(APPEND compressed ${PROJECT_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${PROJECT_BINARY_DIR}/daqsplit.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})
  install(FILES examples/sample.prb examples/plot_sections.gp DESTINATION ${doc_dir}/examples)

  # The licence in Debian's copyright format: its text indented, blank
  # lines as " .".
  file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" license_lines)
  list(SUBLIST license_lines 3 -1 license_lines)
  set(LICENSE_TEXT "")
  foreach(line IN LISTS license_lines)
    if(line STREQUAL "")
      string(APPEND LICENSE_TEXT " .\n")
    else()
      string(APPEND LICENSE_TEXT " ${line}\n")
    endif()
  endforeach()
  string(STRIP "${LICENSE_TEXT}" LICENSE_TEXT)
  configure_file(packaging/copyright.in copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  # The synopsis is the summary above; this is the extended description.
  set(CPACK_PACKAGE_DESCRIPTION "A probe-station data acquisition system writes each measurement run to a
text file holding three sections of number pairs (ANODE, CathodeN and
CathodeP). daqsplit reads such a file once and writes each section's pairs,
every number re-printed with 6 significant digits, to a comma-delimited
file of its own, ready for numpy, pandas or gnuplot. A failed conversion
leaves every earlier section file as it was.")
endif()

install(CODE "set(RECORD_STEP end)")
install(SCRIPT cmake/install_record.cmake)

# Removes what `cmake --install` of this build put in place, as its record
# keeps it.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DRECORD=${INSTALL_RECORD} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake)

include(CPack)
