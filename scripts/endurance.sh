#!/usr/bin/env bash
# L'endurance de la console face au simulateur de segment :
#   scripts/endurance.sh              # 5 minutes
#   scripts/endurance.sh 30           # 30 minutes
#   scripts/endurance.sh 90s          # 90 secondes, pour un essai rapide
#   scripts/endurance.sh 10 --graine=7 --pertes=20   # la suite va au programme (--help)
# Installe ce qui manque (scripts/preparer.sh), construit lanterno-endurance et le simulateur
# dans build-endurance, puis mène la vraie fenêtre, sans écran, contre cent lampadaires
# simulés au débit de la ligne et avec les défauts de la radio ; une fois, les lampadaires
# cessent de lire jusqu'à ce que la ligne soit saturée et que la console refuse des ordres
# (--sans-calage pour s'en passer), ce qui allonge l'endurance d'une minute et demie environ. Le code de sortie est celui du
# programme : non nul si une réponse reçue complète manque au journal ou si une trame arrive
# abîmée.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
duree=${1:-5}
shift || true
construction="$racine/build-endurance"
sans_ecran

"$racine/scripts/preparer.sh"

# Optimisé comme la console livrée, avec de quoi lire une pile si elle tombe.
cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERNO_TESTS=OFF \
    >/dev/null
cmake --build "$construction" --parallel "$lanterno_jobs" --target lanterno-endurance

exec "$construction/tools/endurance/lanterno-endurance" "$duree" "$@"
