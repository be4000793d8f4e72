# The Windows package: a ZIP of kestorin.exe (under bin\), the README files,
# the licence, the manual page rendered for reading (HTML, by mandoc) and the
# sample logs and option file of the README's walk-through, made by `cpack`
# in a Windows build folder.
install(FILES README.md README.ja.md LICENSE DESTINATION .)
install(FILES examples/sample.log examples/sample.opt examples/sample-utf8.opt DESTINATION examples)
install(DIRECTORY examples/1996-03 DESTINATION examples)

find_program(KESTORIN_MANDOC mandoc)
if(KESTORIN_MANDOC)
  set(kestorin_manpage_html ${PROJECT_BINARY_DIR}/kestorin.1.html)
  add_custom_command(
    OUTPUT ${kestorin_manpage_html}
    COMMAND ${KESTORIN_MANDOC} -Thtml ${PROJECT_SOURCE_DIR}/docs/kestorin.1 > ${kestorin_manpage_html}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/kestorin.1
    COMMENT "Rendering the manual page as HTML")
  add_custom_target(kestorin_manpage_html ALL DEPENDS ${kestorin_manpage_html})
  install(FILES ${kestorin_manpage_html} DESTINATION .)
else()
  message(WARNING "mandoc not found: the ZIP holds the manual page's source instead of its HTML")
  install(FILES docs/kestorin.1 DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestorin)
set(CPACK_PACKAGE_FILE_NAME kestorin-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
