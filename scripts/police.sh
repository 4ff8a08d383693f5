#!/usr/bin/env bash
# Le journal demande la police « Source Code Pro », que Debian n'a pas en paquet.
# Quand npm est là, on la prend du registre npm (sans exécuter aucun script du paquet)
# et on l'installe pour l'utilisateur seul. Sans elle, le bureau prend une police de substitution.
set -euo pipefail

version=2.42.0
dossier="${XDG_DATA_HOME:-$HOME/.local/share}/fonts/lanterno"

if fc-list 2>/dev/null | grep -q 'Source Code Pro'; then
    exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
    echo "npm is not installed: the journal will use a substitute font."
    exit 0
fi

temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
if npm install --silent --no-audit --no-fund --ignore-scripts --prefix "$temp" \
    "source-code-pro@$version" >/dev/null 2>&1; then
    mkdir -p "$dossier"
    cp "$temp"/node_modules/source-code-pro/TTF/SourceCodePro-{Regular,It,Bold,BoldIt}.ttf "$dossier"/
    fc-cache -f "$dossier" >/dev/null 2>&1 || true
    echo "font Source Code Pro installed in $dossier"
else
    echo "font Source Code Pro not found: the journal will use a substitute font."
fi
