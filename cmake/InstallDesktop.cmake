# Run by `cmake --install`, once the prefix is known: the command in the search path, the desktop entry and the bus's
# service file, whose paths name the installed bundle. Set by the caller: TOVREL_SOURCE_DIR, TOVREL_BINARY_DIR,
# TOVREL_BUNDLE_IDENTIFIER and the GNU install folders relative to the prefix.
set(root $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX})
set(TOVREL_INSTALLED_EXECUTABLE ${CMAKE_INSTALL_PREFIX}/${TOVREL_LIBDIR}/tovrel/Tovrel.app/Contents/MacOS/Tovrel)

file(MAKE_DIRECTORY ${root}/${TOVREL_BINDIR})
file(CREATE_LINK ${TOVREL_INSTALLED_EXECUTABLE} ${root}/${TOVREL_BINDIR}/tovrel SYMBOLIC)
configure_file(${TOVREL_SOURCE_DIR}/resources/tovrel.desktop.in
    ${root}/${TOVREL_DATADIR}/applications/${TOVREL_BUNDLE_IDENTIFIER}.desktop @ONLY)
configure_file(${TOVREL_SOURCE_DIR}/resources/tovrel.service.in
    ${root}/${TOVREL_DATADIR}/dbus-1/services/${TOVREL_BUNDLE_IDENTIFIER}.service @ONLY)
message(STATUS "Installed the desktop entry of ${TOVREL_INSTALLED_EXECUTABLE}")
