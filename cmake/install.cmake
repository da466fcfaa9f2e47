# What `cmake --install` lays out under the prefix: the filter with its manual page and
# completion, the plug-in in a folder of its own, and the documents. Tests, the toolkit
# stand-in and plugin-host stay in the build tree.
include(GNUInstallDirs)

set(PLUGCC_PLUGIN_DIR "${CMAKE_INSTALL_LIBDIR}/plug_cut_comments" CACHE STRING
    "Where the plug-in is installed: relative to the prefix, or a host's plug-in folder")
# Named after the package, as Debian names a package's documents.
set(PLUGCC_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/plug-cut-comments")
set(PLUGCC_MAN_DIR "${CMAKE_INSTALL_MANDIR}/man1")
set(PLUGCC_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")

# `make package` installs through these same rules into its staging folder and rewrites
# install_manifest.txt with the packaged paths (/usr/bin/...), and that list leaves out
# any DESTDIR. So uninstall reads a list of its own: the paths as written, DESTDIR
# included, by real installs only, so that it never takes out what a package put on the
# system. It also names the folders the install made, so that uninstall can take them out
# again once they are empty; they are found before anything is installed.
set(PLUGCC_UNINSTALL_MANIFEST ${CMAKE_BINARY_DIR}/uninstall_manifest.txt)
install(CODE "set(plugcc_uninstall_manifest \"${PLUGCC_UNINSTALL_MANIFEST}\")
set(plugcc_package_staging \"${CMAKE_BINARY_DIR}/_CPack_Packages/\")
set(plugcc_destinations \"${CMAKE_INSTALL_BINDIR};${PLUGCC_PLUGIN_DIR};${PLUGCC_MAN_DIR};${PLUGCC_COMPLETION_DIR};${PLUGCC_DOC_DIR}/docs\")")
install(CODE [[
  set(plugcc_new_dirs "")
  foreach(dest IN LISTS plugcc_destinations)
    if(NOT IS_ABSOLUTE "${dest}")
      set(dest "${CMAKE_INSTALL_PREFIX}/${dest}")
    endif()
    set(dir "$ENV{DESTDIR}${dest}")
    while(NOT EXISTS "${dir}" AND NOT IS_SYMLINK "${dir}")
      list(APPEND plugcc_new_dirs "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
]])

# The manual page is the program's own --help text in man format, made after each build of
# the program, so it lists exactly the options the program takes. It is installed
# compressed at the most, with no time stamp, as Debian's manual pages are.
set(PLUGCC_MAN_PAGE ${CMAKE_BINARY_DIR}/cutcomments.1)
add_custom_command(OUTPUT ${PLUGCC_MAN_PAGE} ${PLUGCC_MAN_PAGE}.gz
  COMMAND ${CMAKE_SOURCE_DIR}/tools/man/help_to_man.sh $<TARGET_FILE:cutcomments>
          ${PLUGCC_MAN_PAGE}
  COMMAND gzip -9nkf ${PLUGCC_MAN_PAGE}
  DEPENDS cutcomments ${CMAKE_SOURCE_DIR}/tools/man/help_to_man.sh
  COMMENT "Writing the manual page cutcomments.1 from cutcomments --help"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${PLUGCC_MAN_PAGE} ${PLUGCC_MAN_PAGE}.gz)

# The licence in Debian's machine-readable copyright format: its copyright line gives the
# Copyright field, the notice after it the text of the License field.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE licence_lines)
set(copyright_holder "")
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(copyright_holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(copyright_holder "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    string(APPEND licence_text "\n .")
  else()
    string(APPEND licence_text "\n ${line}")
  endif()
endforeach()
string(REGEX REPLACE "^\n \\." "" licence_text "${licence_text}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holder}
License: MIT${licence_text}
")

# The changelog's latest entry must name the version being built.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^plug-cut-comments \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog begins with \"${changelog_top}\": its latest "
                      "entry must be for version ${PROJECT_VERSION}")
endif()
set(PLUGCC_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${PLUGCC_CHANGELOG}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${PLUGCC_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog)
add_custom_target(changelog ALL DEPENDS ${PLUGCC_CHANGELOG})

install(TARGETS cutcomments RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS plug_cut_comments LIBRARY DESTINATION ${PLUGCC_PLUGIN_DIR})
install(FILES ${PLUGCC_MAN_PAGE}.gz DESTINATION ${PLUGCC_MAN_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/cutcomments
        DESTINATION ${PLUGCC_COMPLETION_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/copyright ${PLUGCC_CHANGELOG}
        DESTINATION ${PLUGCC_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${PLUGCC_DOC_DIR}/docs
        FILES_MATCHING PATTERN "*.md")

# Folders end in a slash in the list, deepest first; those the install before made and that
# are still there stay on it.
install(CODE [[
  string(FIND "$ENV{DESTDIR}" "${plugcc_package_staging}" plugcc_staged)
  if(NOT plugcc_staged EQUAL 0)
    set(plugcc_installed "")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      string(APPEND plugcc_installed "$ENV{DESTDIR}${file}\n")
    endforeach()
    if(EXISTS "${plugcc_uninstall_manifest}")
      file(STRINGS "${plugcc_uninstall_manifest}" plugcc_before)
      foreach(line IN LISTS plugcc_before)
        if(line MATCHES "^(.+)/$" AND IS_DIRECTORY "${CMAKE_MATCH_1}")
          list(APPEND plugcc_new_dirs "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endif()
    list(REMOVE_DUPLICATES plugcc_new_dirs)
    list(SORT plugcc_new_dirs ORDER DESCENDING)
    foreach(dir IN LISTS plugcc_new_dirs)
      string(APPEND plugcc_installed "${dir}/\n")
    endforeach()
    file(WRITE "${plugcc_uninstall_manifest}" "${plugcc_installed}")
  endif()
]])

# Takes out again every file the last install wrote, then the folders it made once empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PLUGCC_UNINSTALL_MANIFEST}
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)
