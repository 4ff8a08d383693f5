# Paquet Debian : cpack -G DEB dans le dossier de construction donne
# lanterno_<version>_<architecture>.deb. Les dépendances viennent de dpkg-shlibdeps, qui lit
# les bibliothèques réellement liées : la même recette vaut pour amd64, arm64 et armhf.

set(LANTERNO_MAINTENEUR "Lanterno maintainers <maintainers@lanterno.invalid>"
    CACHE STRING "Responsable du paquet Debian, sous la forme « Nom <courriel> »")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lanterno")
set(CPACK_PACKAGE_CONTACT ${LANTERNO_MAINTENEUR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator console for street lamps on an XBee radio link")
# Debian veut une description en anglais ; l'interface, elle, est en français.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Lanterno is a desktop console, in French, for the technician in charge\n"
    "of one segment of up to 100 street lamps. It talks to the lamps through\n"
    "an XBee radio module on a serial port and sends orders to one lamp or to\n"
    "the whole segment at once: relay on or off, dimmer level, automatic or\n"
    "manual mode, lamp clock, summer time, progressive switching before\n"
    "sunrise and sunset, maximum intensity in automatic mode. It shows the\n"
    "current drawn by a lamp, the power derived from it, and a journal of\n"
    "every frame sent and received.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LANTERNO_MAINTENEUR})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Pour vérifier l'adaptateur radio à la main, sans la console (voir le guide de l'opérateur).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS picocom)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

include(CPack)
