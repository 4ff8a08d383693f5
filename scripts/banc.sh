#!/usr/bin/env bash
# Le banc d'essai, pour essayer la console sans radio : la vraie fenêtre face à cent lampadaires
# simulés sur un pseudo-terminal. Installe ce qui manque, construit lanterno-banc en Release et
# le démarre ; les arguments vont au programme (lanterno-banc --help).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
construction="$racine/build"

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" && " $* " != *" -platform "* ]]; then
    echo "error: no display: the test bench is a window; run this script from the desktop session (or ssh -X)" >&2
    exit 1
fi

"$racine/scripts/preparer.sh"

cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release -DLANTERNO_TESTS=OFF >/dev/null
cmake --build "$construction" --parallel "$lanterno_jobs" --target lanterno-banc

exec "$construction/tools/banc/lanterno-banc" "$@"
