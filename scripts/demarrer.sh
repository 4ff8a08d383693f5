#!/usr/bin/env bash
# Installe ce qui manque, construit lanterno en Release et démarre la console.
# Les arguments sont passés au programme (donc à Qt).
set -euo pipefail

racine=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
construction="$racine/build"

"$racine/scripts/preparer.sh"
"$racine/scripts/police.sh" || true

cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release -DLANTERNO_TESTS=OFF >/dev/null
cmake --build "$construction" --parallel "$(nproc)"

if [[ $(id -u) -ne 0 ]] && ! id -nG | grep -qw dialout; then
    echo "Attention : $(id -un) n'est pas dans le groupe dialout ; le port série sera sans doute refusé."
    echo "  sudo usermod -aG dialout $(id -un)   puis fermer et rouvrir la session."
fi

exec "$construction/src/lanterno" "$@"
