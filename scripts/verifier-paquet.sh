#!/usr/bin/env bash
# Builds the Debian package in build-paquet/ and checks it as a technician would receive it:
#   1. its name, control fields and Depends (computed by dpkg-shlibdeps, so they name Qt 5);
#   2. its exact file list: program, launcher, icons, AppStream metainfo, man pages, guide;
#   3. desktop-file-validate and appstreamcli validate on the files inside the package;
#   4. the program unpacked with dpkg -x, started on its own Xvfb (through tst_programme)
#      until its window shows, then closed as a desktop closes it.
# Needs no root beyond what scripts/preparer.sh --tests installs. Exits non-zero on the first failure.
set -euo pipefail

racine=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
construction="$racine/build-paquet"
jobs=${LANTERNO_JOBS:-$(nproc)}
id=org.lanterno.lanterno

"$racine/scripts/preparer.sh" --tests

echec() {
    echo "FAILED: $*" >&2
    exit 1
}

echo "== package build"
# Seules les cibles du paquet et du test du programme : le paquet ne dépend pas du reste.
cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release -DLANTERNO_TESTS=ON \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$construction" --parallel "$jobs" --target lanterno lanterno_manuel tst_programme
rm -f "$construction"/lanterno_*.deb
(cd "$construction" && cpack -G DEB)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$construction/CMakeCache.txt")
architecture=$(dpkg --print-architecture)
paquet="$construction/lanterno_${version}_${architecture}.deb"
[[ -f "$paquet" ]] || echec "no package named $(basename "$paquet")"
echo "package: $paquet"

echo "== control fields"
dpkg-deb --info "$paquet"
champ() { dpkg-deb --field "$paquet" "$1"; }
[[ $(champ Package) == lanterno ]] || echec "Package is not lanterno"
[[ $(champ Version) == "$version" ]] || echec "Version is not $version"
[[ $(champ Architecture) == "$architecture" ]] || echec "Architecture is not $architecture"
[[ -n $(champ Maintainer) ]] || echec "no Maintainer"
[[ -n $(champ Description) ]] || echec "no Description"
[[ -n $(champ Section) ]] || echec "no Section"
dependances=$(champ Depends)
for bibliotheque in libqt5core5a libqt5gui5 libqt5widgets5 libqt5serialport5 libc6; do
    grep -Eq "(^|[ ,|])$bibliotheque( |,|$)" <<<"$dependances" \
        || echec "Depends does not name $bibliotheque: $dependances"
done

echo "== file list"
attendus=(
    ./usr/bin/lanterno
    "./usr/share/applications/$id.desktop"
    ./usr/share/doc/lanterno/guide-operateur.md
)
for taille in 16 24 32 48 64 128 256; do
    attendus+=("./usr/share/icons/hicolor/${taille}x${taille}/apps/$id.png")
done
attendus+=(
    "./usr/share/icons/hicolor/scalable/apps/$id.svg"
    ./usr/share/man/fr/man1/lanterno.1.gz
    ./usr/share/man/man1/lanterno.1.gz
    "./usr/share/metainfo/$id.metainfo.xml"
)
# Les fichiers seuls, sans les dossiers : ni plus ni moins que ce qu'on attend.
contenu=$(dpkg-deb --contents "$paquet" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [[ "$contenu" != "$(printf '%s\n' "${attendus[@]}" | sort)" ]]; then
    diff <(printf '%s\n' "${attendus[@]}" | sort) <(echo "$contenu") || true
    echec "the package does not hold exactly the expected files (< expected, > found)"
fi
echo "$contenu"

extrait=$(mktemp -d)
trap 'rm -rf "$extrait"' EXIT
dpkg -x "$paquet" "$extrait"

echo "== launcher and AppStream metadata"
lanceur="$extrait/usr/share/applications/$id.desktop"
metainfo="$extrait/usr/share/metainfo/$id.metainfo.xml"
desktop-file-validate "$lanceur"
grep -qx "Exec=lanterno" "$lanceur" || echec "the launcher does not start lanterno"
grep -qx "Icon=$id" "$lanceur" || echec "the launcher does not name the icon $id"
appstreamcli validate --no-net "$metainfo"
appstreamcli validate-tree --no-net "$extrait"
grep -q "<release version=\"$version\"" "$metainfo" \
    || echec "the metainfo has no release $version"
[[ $(file --brief "$extrait/usr/bin/lanterno") == ELF*executable* ]] \
    || echec "usr/bin/lanterno is not an executable"

echo "== man page"
if command -v man >/dev/null 2>&1; then
    # Les avertissements de groff (macro inconnue, ligne trop longue…) font échouer.
    avertissements=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
        "$extrait/usr/share/man/man1/lanterno.1.gz" 2>&1 >/dev/null)
    [[ -z "$avertissements" ]] || echec "man page warnings: $avertissements"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$extrait/usr/share/man/man1/lanterno.1.gz" | sed -n '1,8p'
else
    echo "man is not installed: the man page is not rendered"
fi

echo "== installed program, started and closed on its own X server"
LANTERNO_PROGRAMME="$extrait/usr/bin/lanterno" "$construction/tests/tst_programme"

echo "== package checks passed: $(basename "$paquet")"
