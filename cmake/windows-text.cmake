# Makes a file of the Windows package from its source, at build time:
#   cmake -DIN=source -DOUT=file [-DVERSION=x.y.z] [-DHTML_LANG=ja] -P windows-text.cmake
#
# Plain text gets CR LF line ends, since Notepad before Windows 10 1809
# shows a file of LF line ends as one line; and, when it is not ASCII, the
# UTF-8 byte-order mark, by which every Notepad knows UTF-8: without it,
# one before Windows 10 1903 reads the system's ANSI code page, which
# garbles Japanese on all but a Japanese system (and so would Shift-JIS on
# those). "@PROJECT_VERSION@" becomes VERSION.
#
# An HTML page (from mandoc) gets the language of its text, so that a
# browser shows Japanese text in a Japanese font.
file(READ "${IN}" text)
if(DEFINED HTML_LANG)
  string(REPLACE "<html>" "<html lang=\"${HTML_LANG}\">" text "${text}")
else()
  if(DEFINED VERSION)
    string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  if(text MATCHES "[^ -~\t\r\n]")
    string(ASCII 239 187 191 byte_order_mark)
    string(PREPEND text "${byte_order_mark}")
  endif()
endif()
file(WRITE "${OUT}" "${text}")
