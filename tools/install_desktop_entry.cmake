# Run by "cmake --install": writes the desktop entry with Exec naming the program where it is
# installed, so that a prefix given to the install (--prefix, DESTDIR) is the one named.
# Set by the project before this script runs: AMBRELIX_DESKTOP_TEMPLATE, AMBRELIX_BINDIR,
# AMBRELIX_APPLICATIONS_DIR and AMBRELIX_STAGE (a folder of the build tree).
set(exec "${CMAKE_INSTALL_PREFIX}/${AMBRELIX_BINDIR}/Ambrelix")
# The Exec key's own quoting, then the backslash escape of every desktop entry value.
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")

file(READ "${AMBRELIX_DESKTOP_TEMPLATE}" text)
string(REPLACE "@AMBRELIX_EXEC@" "${exec}" text "${text}")
file(WRITE "${AMBRELIX_STAGE}/Ambrelix.desktop" "${text}")
file(INSTALL "${AMBRELIX_STAGE}/Ambrelix.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${AMBRELIX_APPLICATIONS_DIR}")
