# Run by `cmake --install` twice, with RECORD_STEP begin before the first
# file and end after the last: keeps, in INSTALL_RECORD, what this
# build's install put in place, for uninstall.cmake. The folders in
# INSTALL_DIRS (relative to the prefix) and above them up to the prefix
# that did not exist before are the install's own; each file is kept with
# its SHA-256, so that a file that another install has since replaced is
# not taken for this one's. A staged install (under DESTDIR, or into the
# build's _CPack_Packages, as cpack makes them) puts nothing in place here
# and is not kept.
get_filename_component(build "${INSTALL_RECORD}" DIRECTORY)
if(NOT "$ENV{DESTDIR}" STREQUAL "" OR CMAKE_INSTALL_PREFIX MATCHES "^${build}/_CPack_Packages/")
  return()
endif()

if(RECORD_STEP STREQUAL "begin")
  set(install_record_made "")
  # Folders an earlier install into the same prefix made are still its.
  if(EXISTS "${INSTALL_RECORD}")
    file(STRINGS "${INSTALL_RECORD}" earlier)
    if(earlier MATCHES "^prefix ([^;]*)" AND CMAKE_MATCH_1 STREQUAL CMAKE_INSTALL_PREFIX)
      foreach(line IN LISTS earlier)
        if(line MATCHES "^folder (.*)$")
          list(APPEND install_record_made "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endif()
  endif()
  foreach(dir IN LISTS INSTALL_DIRS)
    set(path "${CMAKE_INSTALL_PREFIX}")
    if(NOT dir STREQUAL ".")
      string(APPEND path "/${dir}")
    endif()
    while(NOT EXISTS "${path}")
      list(APPEND install_record_made "${path}")
      if(path STREQUAL CMAKE_INSTALL_PREFIX)
        break()
      endif()
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES install_record_made)
  return()
endif()

set(record "prefix ${CMAKE_INSTALL_PREFIX}\n")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(SHA256 "${file}" sum)
  string(APPEND record "file ${sum} ${file}\n")
endforeach()
foreach(dir IN LISTS install_record_made)
  string(APPEND record "folder ${dir}\n")
endforeach()
file(WRITE "${INSTALL_RECORD}" "${record}")

# Under sudo, the record and CMake's own install_manifest.txt, which it
# writes into this file next, stay the build folder's owner's: cpack and
# the next build, run by that user, rewrite them.
set(manifest "${build}/install_manifest.txt")
if(NOT EXISTS "${manifest}")
  file(WRITE "${manifest}" "")
endif()
find_program(CHOWN chown)
if(CHOWN)
  execute_process(COMMAND "${CHOWN}" "--reference=${build}" "${INSTALL_RECORD}" "${manifest}"
                  RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
endif()
