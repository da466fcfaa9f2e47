# What `cmake --install` lays out under the prefix: the filter with its manual page and
# completion, the plug-in in a folder of its own, and the documents. Tests, the toolkit
# stand-in and plugin-host stay in the build tree.
include(GNUInstallDirs)

set(PLUGCC_PLUGIN_DIR "${CMAKE_INSTALL_LIBDIR}/plug_cut_comments" CACHE STRING
    "Where the plug-in is installed: relative to the prefix, or a host's plug-in folder")
set(PLUGCC_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/plug_cut_comments")

# The manual page is the program's own --help text in man format, made after each build of
# the program, so it lists exactly the options the program takes.
set(PLUGCC_MAN_PAGE ${CMAKE_BINARY_DIR}/cutcomments.1)
add_custom_command(OUTPUT ${PLUGCC_MAN_PAGE}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/man/help_to_man.sh $<TARGET_FILE:cutcomments>
          ${PLUGCC_MAN_PAGE}
  DEPENDS cutcomments ${CMAKE_SOURCE_DIR}/tools/man/help_to_man.sh
  COMMENT "Writing the manual page cutcomments.1 from cutcomments --help"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${PLUGCC_MAN_PAGE})

install(TARGETS cutcomments RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS plug_cut_comments LIBRARY DESTINATION ${PLUGCC_PLUGIN_DIR})
install(FILES ${PLUGCC_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/cutcomments
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${PLUGCC_DOC_DIR})

# `make package` installs through these same rules into its staging folder and rewrites
# install_manifest.txt with the packaged paths (/usr/bin/...), and that list leaves out
# any DESTDIR. So uninstall reads a list of its own: the paths as written, DESTDIR
# included, by real installs only, so that it never takes out what a package put on the
# system.
set(PLUGCC_UNINSTALL_MANIFEST ${CMAKE_BINARY_DIR}/uninstall_manifest.txt)
install(CODE "set(plugcc_uninstall_manifest \"${PLUGCC_UNINSTALL_MANIFEST}\")
set(plugcc_package_staging \"${CMAKE_BINARY_DIR}/_CPack_Packages/\")")
install(CODE [[
  string(FIND "$ENV{DESTDIR}" "${plugcc_package_staging}" plugcc_staged)
  if(NOT plugcc_staged EQUAL 0)
    set(plugcc_installed "")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      string(APPEND plugcc_installed "$ENV{DESTDIR}${file}\n")
    endforeach()
    file(WRITE "${plugcc_uninstall_manifest}" "${plugcc_installed}")
  endif()
]])

# Takes out again every file the last install wrote.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PLUGCC_UNINSTALL_MANIFEST}
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)
