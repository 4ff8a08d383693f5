#!/usr/bin/env bash
# Installe ce qui manque pour construire lanterno (et, avec --tests, pour le tester),
# depuis les paquets Debian / Raspberry Pi OS. Ne fait rien quand tout est déjà là.
set -euo pipefail

paquets=(
    g++ make cmake pkg-config # chaîne de construction
    qtbase5-dev libqt5serialport5-dev # Qt 5 Widgets et SerialPort
    dpkg-dev file # paquet Debian : dépendances calculées par dpkg-shlibdeps
)
if [[ "${1:-}" == "--tests" ]]; then
    paquets+=(
        xvfb libx11-dev libxtst-dev # le vrai programme, son petit écran et ses clics X
        valgrind # lectures invalides que les sanitizers ne voient pas dans Qt
        clang-format # mise en forme du code
        clang libclang-rt-14-dev # fuzzing (libFuzzer) et sanitizers de clang
        appstream desktop-file-utils # validation du lanceur et des métadonnées AppStream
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
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${manquants[@]}"
fi
