# Installation beyond the binary, and the packages CPack builds from it.
# Included from the top-level CMakeLists.txt after the install(TARGETS) rule.

# The manual pages, English and Japanese, compressed the way Debian ships
# manual pages (gzip -9n: no name or time stamp in the file, so the package
# is reproducible).
find_program(KESTORIN_GZIP gzip)
foreach(kestorin_language en ja)
  if(kestorin_language STREQUAL "en")
    set(kestorin_page_dir "")
  else()
    set(kestorin_page_dir "${kestorin_language}/")
  endif()
  set(kestorin_manpage ${PROJECT_SOURCE_DIR}/docs/${kestorin_page_dir}kestorin.1)
  if(KESTORIN_GZIP)
    set(kestorin_manpage_copy ${PROJECT_BINARY_DIR}/man/${kestorin_page_dir}kestorin.1)
    add_custom_command(
      OUTPUT ${kestorin_manpage_copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${kestorin_manpage} ${kestorin_manpage_copy}
      COMMAND ${KESTORIN_GZIP} -9nf ${kestorin_manpage_copy}
      DEPENDS ${kestorin_manpage}
      COMMENT "Compressing the manual page ${kestorin_page_dir}kestorin.1"
      VERBATIM)
    add_custom_target(kestorin_manpage_${kestorin_language} ALL DEPENDS ${kestorin_manpage_copy}.gz)
    install(FILES ${kestorin_manpage_copy}.gz DESTINATION share/man/${kestorin_page_dir}man1)
  else()
    install(FILES ${kestorin_manpage} DESTINATION share/man/${kestorin_page_dir}man1)
  endif()
endforeach()

# Shell completion, where bash-completion and zsh look under the prefix.
install(FILES completions/kestorin.bash DESTINATION share/bash-completion/completions RENAME kestorin)
install(FILES completions/_kestorin DESTINATION share/zsh/site-functions)
install(FILES README.md README.ja.md DESTINATION share/doc/kestorin)
# The licence, where Debian keeps every package's.
install(FILES LICENSE DESTINATION share/doc/kestorin RENAME copyright)
install(FILES examples/sample.log examples/sample.opt examples/sample-utf8.opt DESTINATION share/doc/kestorin/examples)
install(DIRECTORY examples/1996-03 examples/1996-04 DESTINATION share/doc/kestorin/examples)

# Package metadata. The maintainer can be set when configuring:
#   cmake --preset release -DKESTORIN_MAINTAINER="Name <address>"
set(KESTORIN_MAINTAINER "kestorin developers <kestorin@example.org>"
    CACHE STRING "Maintainer field of the packages")
set(CPACK_PACKAGE_NAME kestorin)
set(CPACK_PACKAGE_VENDOR "kestorin developers")
set(CPACK_PACKAGE_CONTACT "${KESTORIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"kestorin reads terminal logs captured from the conference rooms of an online
discussion service, recognises the fixed-layout header line that opens every
posted message, and writes out, byte for byte, the messages of the senders
(user ID or handle) and the title keywords it is given, or everything else.
Logs, criteria and messages are Shift-JIS (code page 932) bytes, and logs
captured on MS-DOS (CR LF line ends, a closing Ctrl-Z) are read as DOS
showed them.")
set(CPACK_STRIP_FILES ON)

# Debian package: kestorin_<version>_<architecture>.deb, with its library
# dependencies computed by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Debian's zsh looks for the completion functions of packages in
# vendor-completions, not in site-functions (kept for local installs).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-zsh-completion.cmake)

# One generator per system unless -G is given: a Debian package on Linux.
if(NOT CPACK_GENERATOR)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR DEB)
  endif()
endif()

include(CPack)
