#!/usr/bin/env bash
# Installe ce qui manque pour construire lanterno (et, avec --tests, pour le tester et vérifier
# son paquet Debian), depuis les paquets Debian / Raspberry Pi OS ; les autres noms donnés sont
# installés de même (bench/run y passe les siens). Ne fait rien quand tout est déjà là.
#   scripts/preparer.sh [--tests] [paquet…]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

paquets=(
    g++ make cmake pkg-config # chaîne de construction
    qtbase5-dev libqt5serialport5-dev # Qt 5 Widgets et SerialPort
    python3-markdown # le guide de l'opérateur rendu en HTML
)
if [[ "${1:-}" == "--tests" ]]; then
    shift
    paquets+=(
        xvfb libx11-dev libxtst-dev libxdamage-dev # le vrai programme, son petit écran, ses clics et dessins X
        x11-utils # xprop : l'icône que la fenêtre donne au bureau
        weston xwayland # un bureau Wayland comme celui de Raspberry Pi OS, sans écran, et sa capture
        openbox lxpanel # le bureau X11 de Raspberry Pi OS : gestionnaire de fenêtres et panneau
        valgrind # lectures invalides que les sanitizers ne voient pas dans Qt
        socat # un programme qui tient la ligne par son seul fichier de verrou (lockfile=)
        clang-format # mise en forme du code
        clang libclang-rt-14-dev # fuzzing (libFuzzer) et sanitizers de clang
        # le paquet Debian, par dpkg-buildpackage, qui exige aussi build-essential
        build-essential dpkg-dev debhelper file
        lintian devscripts # son contrôle, et hardening-check sur le programme
        appstream desktop-file-utils # validation du lanceur et des métadonnées AppStream
        man-db mandoc locales # rendu et contrôle de la page de manuel, en C et en français
        autopkgtest # le test Debian du paquet installé (debian/tests)
    )
fi
installer "${paquets[@]}" "$@"
