#!/usr/bin/env bash
# Installe ce qui manque pour construire lanterno (et, avec --tests, pour le tester et vérifier
# son paquet Debian), depuis les paquets Debian / Raspberry Pi OS. Ne fait rien quand tout est
# déjà là.
set -euo pipefail

paquets=(
    g++ make cmake pkg-config # chaîne de construction
    qtbase5-dev libqt5serialport5-dev # Qt 5 Widgets et SerialPort
    python3-markdown # le guide de l'opérateur rendu en HTML
)
if [[ "${1:-}" == "--tests" ]]; then
    paquets+=(
        xvfb libx11-dev libxtst-dev # le vrai programme, son petit écran et ses clics X
        x11-utils # xprop : l'icône que la fenêtre donne au bureau
        weston xwayland # un bureau Wayland comme celui de Raspberry Pi OS, sans écran, et sa capture
        valgrind # lectures invalides que les sanitizers ne voient pas dans Qt
        clang-format # mise en forme du code
        clang libclang-rt-14-dev # fuzzing (libFuzzer) et sanitizers de clang
        # le paquet Debian, par dpkg-buildpackage, qui exige aussi build-essential
        build-essential dpkg-dev debhelper file
        lintian devscripts # son contrôle, et hardening-check sur le programme
        appstream desktop-file-utils # validation du lanceur et des métadonnées AppStream
        man-db # rendu de la page de manuel
    )
fi

manquants=()
for p in "${paquets[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        manquants+=("$p")
    fi
done

if ((${#manquants[@]})); then
    echo "Installation des paquets manquants : ${manquants[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    # Juste après le démarrage d'un bureau, la mise à jour automatique tient souvent le verrou
    # de dpkg : on l'attend, dix minutes au plus.
    attente=(-o DPkg::Lock::Timeout=600)
    "${sudo[@]}" apt-get "${attente[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${attente[@]}" install -y -qq \
        --no-install-recommends "${manquants[@]}"
fi
