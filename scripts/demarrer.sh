#!/usr/bin/env bash
# Installe ce qui manque, construit en Release la console et le simulateur de segment (pour
# l'essayer sans radio : build/tools/simulateur/lanterno-simulateur), puis démarre la console.
# Les arguments sont passés au programme (donc à Qt).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
construction="$racine/build"

# Sans écran, Qt s'arrêterait après toute la construction, sur un message qui parle de
# réinstaller l'application.
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" && " $* " != *" -platform "* ]]; then
    echo "error: no display: the console is a window; run this script from the desktop session (or ssh -X)" >&2
    exit 1
fi

"$racine/scripts/preparer.sh"
"$racine/scripts/police.sh" || true

cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release -DLANTERNO_TESTS=OFF >/dev/null
cmake --build "$construction" --parallel "$lanterno_jobs" --target lanterno lanterno-simulateur

if [[ $(id -u) -ne 0 ]] && ! id -nG | grep -qw dialout; then
    echo "warning: $(id -un) is not in the dialout group; the serial port will most likely be refused."
    echo "  sudo usermod -aG dialout $(id -un)   then log out and back in."
fi

exec "$construction/src/lanterno" "$@"
