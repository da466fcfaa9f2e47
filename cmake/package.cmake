# `make package`: a Debian package of exactly what the install rules lay out, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plug-cut-comments)  # Debian names take no underscore
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "plug_cut_comments developers <plug-cut-comments@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "comment-removal plug-in for the host editor, and the cutcomments filter")
set(CPACK_PACKAGE_DESCRIPTION
    "libplug_cut_comments.so adds a menu item to the host source-code editor\n\
that removes the comments of the host's language from the document or its\n\
selection as one undo step. cutcomments does the same on the command line,\n\
for one text or whole trees, with --check and --diff for hooks and reviews.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the binaries link (the C and C++ runtimes) and
# writes the Depends line; the toolkit's functions come from the host that loads the
# plug-in and are no dependency of the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, man-db")
# CPack has ldconfig run after installing and removing whenever a shared object lies under
# /usr/lib, but the plug-in is loaded by its path and lies in a folder ldconfig never reads.
# Without those scripts dpkg -r leaves nothing behind (there are no configuration files).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian/drop_ldconfig.cmake)
include(CPack)
