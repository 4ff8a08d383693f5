#!/usr/bin/env bash
# Installe ce qui manque, construit en Release la console et le simulateur de segment (pour
# l'essayer sans radio : build/tools/simulateur/lanterno-simulateur), puis démarre la console.
# Les arguments sont passés au programme (donc à Qt).
set -euo pipefail

racine=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
construction="$racine/build"

# Sans écran, Qt s'arrêterait après toute la construction, sur un message qui parle de
# réinstaller l'application.
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" && " $* " != *" -platform "* ]]; then
    echo "Pas d'écran : la console est une fenêtre, lancez ce script depuis la session graphique du bureau (ou ssh -X)." >&2
    exit 1
fi

"$racine/scripts/preparer.sh"
"$racine/scripts/police.sh" || true

cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release -DLANTERNO_TESTS=OFF >/dev/null
cmake --build "$construction" --parallel "${LANTERNO_JOBS:-$(nproc)}" --target lanterno lanterno-simulateur

if [[ $(id -u) -ne 0 ]] && ! id -nG | grep -qw dialout; then
    echo "Attention : $(id -un) n'est pas dans le groupe dialout ; le port série sera sans doute refusé."
    echo "  sudo usermod -aG dialout $(id -un)   puis fermer et rouvrir la session."
fi

exec "$construction/src/lanterno" "$@"
