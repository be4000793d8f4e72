# The Windows package: a ZIP of kestorin.exe (under bin\), a quick start in
# English and in Japanese, the README files, the licence, both manual pages
# rendered for reading (HTML, by mandoc) and the sample logs and option file
# of the walk-throughs, made by `cpack` in a Windows build folder. The text
# files are made for Notepad (cmake/windows-text.cmake); the sample files
# keep their bytes.
set(kestorin_windows_dir ${PROJECT_BINARY_DIR}/windows)
set(kestorin_windows_script ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake)
set(kestorin_windows_files)
file(MAKE_DIRECTORY ${kestorin_windows_dir})

# Name in the ZIP, and its source.
foreach(kestorin_entry
    QUICKSTART.txt:docs/windows/QUICKSTART.txt
    QUICKSTART.ja.txt:docs/windows/QUICKSTART.ja.txt
    README.md:README.md
    README.ja.md:README.ja.md
    LICENSE.txt:LICENSE)
  string(REPLACE ":" ";" kestorin_entry ${kestorin_entry})
  list(GET kestorin_entry 0 kestorin_name)
  list(GET kestorin_entry 1 kestorin_source)
  add_custom_command(
    OUTPUT ${kestorin_windows_dir}/${kestorin_name}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${kestorin_source}
            -DOUT=${kestorin_windows_dir}/${kestorin_name} -DVERSION=${PROJECT_VERSION}
            -P ${kestorin_windows_script}
    DEPENDS ${PROJECT_SOURCE_DIR}/${kestorin_source} ${kestorin_windows_script}
    COMMENT "Making ${kestorin_name} for Windows"
    VERBATIM)
  list(APPEND kestorin_windows_files ${kestorin_windows_dir}/${kestorin_name})
endforeach()

find_program(KESTORIN_MANDOC mandoc)
foreach(kestorin_language en ja)
  if(kestorin_language STREQUAL "en")
    set(kestorin_page ${PROJECT_SOURCE_DIR}/docs/kestorin.1)
    set(kestorin_name kestorin.1.html)
  else()
    set(kestorin_page ${PROJECT_SOURCE_DIR}/docs/${kestorin_language}/kestorin.1)
    set(kestorin_name kestorin.1.${kestorin_language}.html)
  endif()
  if(KESTORIN_MANDOC)
    add_custom_command(
      OUTPUT ${kestorin_windows_dir}/${kestorin_name}
      COMMAND ${KESTORIN_MANDOC} -Thtml ${kestorin_page} > ${kestorin_windows_dir}/mandoc-${kestorin_name}
      COMMAND ${CMAKE_COMMAND} -DIN=${kestorin_windows_dir}/mandoc-${kestorin_name}
              -DOUT=${kestorin_windows_dir}/${kestorin_name} -DHTML_LANG=${kestorin_language}
              -P ${kestorin_windows_script}
      DEPENDS ${kestorin_page} ${kestorin_windows_script}
      COMMENT "Rendering the manual page ${kestorin_name}")
    list(APPEND kestorin_windows_files ${kestorin_windows_dir}/${kestorin_name})
  else()
    message(WARNING "mandoc not found: the ZIP holds the source of the manual page ${kestorin_name} instead of its HTML")
    string(REPLACE ".html" "" kestorin_name ${kestorin_name})
    install(FILES ${kestorin_page} DESTINATION . RENAME ${kestorin_name})
  endif()
endforeach()

add_custom_target(kestorin_windows_files ALL DEPENDS ${kestorin_windows_files})
install(FILES ${kestorin_windows_files} DESTINATION .)
install(FILES examples/sample.log examples/sample.opt examples/sample-utf8.opt DESTINATION examples)
install(DIRECTORY examples/1996-03 examples/1996-04 DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestorin)
set(CPACK_PACKAGE_FILE_NAME kestorin-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
