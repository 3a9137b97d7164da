# Runs at install time: writes the desktop entry with the installed
# program's full path, so an install under any prefix starts its own copy.
set(bin "${CMAKE_INSTALL_PREFIX}/${VELTO_BINDIR}/velto-md")
# '%' starts a field code in Exec. A path with a space or a reserved
# character is quoted; inside the quotes '"', '`', '$' and '\' take a
# backslash, which the entry's string escaping doubles.
string(REPLACE "%" "%%" bin "${bin}")
if(bin MATCHES "[ \t\"'\\$`;&|<>()*?#~=]")
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\\\\\1" bin "${bin}")
  set(bin "\"${bin}\"")
endif()
set(EXEC "${bin}")
configure_file("${VELTO_ENTRY_TEMPLATE}" "${VELTO_ENTRY_WORK}" @ONLY)
file(INSTALL "${VELTO_ENTRY_WORK}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${VELTO_DATADIR}/applications")
