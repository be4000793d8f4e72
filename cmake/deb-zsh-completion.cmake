# Run by CPack on the staged files of each package before it is built: in a
# Debian package the zsh completion goes where Debian's zsh reads those of
# packages.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(share "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/zsh")
  file(MAKE_DIRECTORY "${share}/vendor-completions")
  file(RENAME "${share}/site-functions/_kestorin" "${share}/vendor-completions/_kestorin")
  file(GLOB left "${share}/site-functions/*")
  if(NOT left)
    file(REMOVE_RECURSE "${share}/site-functions")
  endif()
endif()
