#!/usr/bin/env bash
# Le test des polices de la fenêtre (TestFenetre::polices) sous plusieurs jeux de polices, pour
# qu'il ne dépende pas de celles de la machine :
#   1. celles du système ;
#   2. celles du système et fonts-noto-mono, comme chez qui l'a reçu avec un bureau : Noto Sans
#      Mono est à chasse fixe mais fontconfig ne le dit pas ;
#   3. Noto Sans Mono seule.
# fonts-noto-mono est pris par apt-get download et dépaqueté à part (dpkg -x), jamais installé :
# les polices de la machine ne changent pas.
#   scripts/tester-polices.sh [tst_fenetre]     # par défaut build-tests/tests/tst_fenetre
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
programme=$(realpath "${1:-$racine/build-tests/tests/tst_fenetre}")
[[ -x "$programme" ]] || { echo "FAILED: no test program $programme (build build-tests first)" >&2; exit 1; }
sans_ecran

temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT

# Le .deb reste à côté du programme de test : une seule descente par construction.
depot="$(dirname "$programme")/polices"
mkdir -p "$depot"
if ! compgen -G "$depot/fonts-noto-mono_*.deb" >/dev/null; then
    # root télécharge sans le bac à sable de l'utilisateur _apt, qui ne peut pas entrer ici.
    bac=()
    [[ $(id -u) -ne 0 ]] || bac=(-o APT::Sandbox::User=root)
    if ! (cd "$depot" && apt-get "${bac[@]}" download -qq fonts-noto-mono 2>/dev/null); then
        en_root apt-get -o DPkg::Lock::Timeout=600 update -qq
        (cd "$depot" && apt-get "${bac[@]}" download -qq fonts-noto-mono) \
            || { echo "FAILED: apt-get download fonts-noto-mono" >&2; exit 1; }
    fi
fi
dpkg -x "$depot"/fonts-noto-mono_*.deb "$temp/noto"
mkdir -p "$temp/donnees/fonts" "$temp/seule"
cp "$temp"/noto/usr/share/fonts/truetype/noto/*.ttf "$temp/donnees/fonts/"
cp "$temp"/noto/usr/share/fonts/truetype/noto/NotoSansMono-*.ttf "$temp/seule/"
cat >"$temp/seule.conf" <<FIN
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$temp/seule</dir>
  <cachedir>$temp/cache-seule</cachedir>
</fontconfig>
FIN

# $1 : le nom du jeu ; $2 : la famille attendue pour le journal (vide : n'importe laquelle) ;
# la suite : l'environnement du jeu.
essayer() {
    local nom=$1 attendue=$2 sortie
    shift 2
    if ! sortie=$(env "$@" "$programme" polices 2>&1); then
        echo "$sortie"
        echo "FAILED: the font test with $nom" >&2
        exit 1
    fi
    local recue
    recue=$(sed -n 's/.*police du journal : //p' <<<"$sortie")
    [[ -z "$attendue" || "$recue" == "$attendue" ]] \
        || { echo "FAILED: with $nom the journal got $recue, not $attendue" >&2; exit 1; }
    echo "$nom: the journal gets $recue, glyphs of equal advance"
}
essayer "the system's fonts" "" XDG_CACHE_HOME="$temp/cache-systeme"
essayer "the system's fonts and fonts-noto-mono" "Noto Sans Mono" \
    XDG_DATA_HOME="$temp/donnees" XDG_CACHE_HOME="$temp/cache-noto"
essayer "Noto Sans Mono alone" "Noto Sans Mono" FONTCONFIG_FILE="$temp/seule.conf"
