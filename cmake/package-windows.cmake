# The Windows package: a ZIP of kestorin.exe (under bin\), the README files,
# the licence and the manual page, made by `cpack` in a Windows build folder.
install(FILES README.md README.ja.md LICENSE docs/kestorin.1 DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestorin)
set(CPACK_PACKAGE_FILE_NAME kestorin-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
