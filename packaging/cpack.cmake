# The Debian package (scripts/package.sh): what `cmake --install` puts under /usr, with the
# dependencies that dpkg-shlibdeps reads off the program.
# CALYRA_MAINTAINER: see packaging/CMakeLists.txt

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calyra)
set(CPACK_PACKAGE_VENDOR "Calyra")
set(CPACK_PACKAGE_CONTACT "${CALYRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "project assistant with a streamed language-model conversation")
# One paragraph, lines under 80 characters (no semicolons: CMake would split the text there).
set(CPACK_PACKAGE_DESCRIPTION
    "Calyra keeps a list of software projects and prepares each one through a\n"
    "streamed conversation with a large-language-model provider (OpenCode Go,\n"
    "OpenCode Zen, Claude, DeepSeek). Local paths named in a message are\n"
    "analysed and sent along, conversations are stored on the machine and can\n"
    "be exported as Markdown, and API keys are kept in the Secret Service.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The keys live in the Secret Service, which a keyring daemon provides.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc | kwalletmanager")
include(CPack)
