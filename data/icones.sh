#!/usr/bin/env bash
# Refait les PNG du lanceur à partir de l'icône SVG ; les PNG sont versionnés, la construction
# n'a donc pas besoin de rsvg-convert (paquet Debian librsvg2-bin).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"
../scripts/preparer.sh librsvg2-bin
icone=org.lanterno.lanterno
for taille in 16 24 32 48 64 128 256; do
    mkdir -p "icones/${taille}x${taille}"
    rsvg-convert --width "$taille" --height "$taille" "$icone.svg" \
        --output "icones/${taille}x${taille}/$icone.png"
done
