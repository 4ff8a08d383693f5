#!/usr/bin/env bash
# Construit les paquets Debian (la console, lanterno ; le banc d'essai et le simulateur,
# lanterno-banc) avec dpkg-buildpackage et les contrôle tels qu'un empaqueteur et un technicien
# les recevraient :
#   scripts/verifier-paquet.sh          # l'architecture de cette machine, dans build-paquet/
#   scripts/verifier-paquet.sh arm64    # en croisé, dans build-paquet-arm64/ (armhf de même)
#   1. lintian sur le .changes (la console, le banc d'essai lanterno-banc et leurs -dbgsym), qui
#      échoue sur toute erreur ou avertissement ;
#   2. leurs champs de contrôle : Version identique dans debian/changelog et CMake, leur propre
#      Architecture, Depends qui nomme exactement les paquets :<arch> des bibliothèques liées
#      (et, pour le banc, la console de même version) ;
#   3. chaque binaire : sa machine ELF, et hardening-check (PIE, protection de la pile, FORTIFY,
#      RELRO, BIND_NOW, venus de hardening=+all de dpkg-buildflags) ;
#   4. leur contenu exact : programmes, lanceurs, icônes, métainfo AppStream, pages de manuel,
#      guide ;
#   5. desktop-file-validate et appstreamcli sur les fichiers du paquet, l'action du lanceur
#      « Guide de l'opérateur » qui nomme le guide HTML du paquet, les pages de manuel : sans
#      avertissement de mandoc -T lint, ni de man -l en C et en français ;
#   6. en natif, une seconde construction depuis un autre dossier, aux mêmes octets ;
#   7. le programme dépaqueté par dpkg -x, démarré sur son propre Xvfb : la fenêtre porte l'icône
#      et la classe que nomme le lanceur, puis tst_programme le lance et le ferme comme le fait un
#      bureau ($LANTERNO_TST_PROGRAMME, ou celui construit dans build-paquet/tst ; sous émulation
#      pour une architecture étrangère, ce que scripts/tester-pi.sh met en place) ; le banc
#      dépaqueté porte la classe de son lanceur et passe son essai (--essai) ;
#   8. en natif, les tests Debian des paquets (debian/tests : la console, puis le banc) par
#      autopkgtest sur cette machine : les paquets y sont installés le temps du test, puis
#      retirés, ce que la sortie annonce.
# dpkg-buildpackage écrit à côté des sources : on en construit donc une copie dans le dossier de
# construction, et rien d'autre ne s'écrit hors de lui. Sort en erreur dès le premier échec.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
# Avant tout outil : dpkg-architecture, lintian et les autres viennent de là.
"$racine/scripts/preparer.sh" --tests

native=$(dpkg --print-architecture)
architecture=${1:-$native}
jobs=$lanterno_jobs
id=org.lanterno.lanterno

echec() {
    echo "FAILED: $*" >&2
    exit 1
}

if [[ "$architecture" == "$native" ]]; then
    construction="$racine/build-paquet"
else
    construction="$racine/build-paquet-$architecture"
fi
triplet=$(triplet_de "$architecture") || echec "dpkg does not know the architecture $architecture"
case "$architecture" in
amd64) machine="Advanced Micro Devices X86-64" ;;
arm64) machine=AArch64 ;;
armhf) machine=ARM ;;
*) machine="" ;;
esac


version=$(dpkg-parsechangelog -l "$racine/debian/changelog" -S Version)
version_cmake=$(sed -n 's/^project(lanterno VERSION \([0-9.]*\).*/\1/p' "$racine/CMakeLists.txt")
[[ "$version" == "$version_cmake" ]] \
    || echec "debian/changelog says $version, CMakeLists.txt says $version_cmake"
# Les programmes qui disent leur version la tiennent de project(VERSION) : une version écrite à
# la main ailleurs se voit ici. Construits pour cette machine, dans le dossier de tst_programme.
cmake -S "$racine" -B "$construction/tst" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$construction/tst" --parallel "$jobs" --target lanterno-simulateur >/dev/null
dite=$("$construction/tst/tools/simulateur/lanterno-simulateur" --version)
[[ "$dite" == "lanterno-simulateur $version" ]] \
    || echec "lanterno-simulateur --version says \"$dite\", not $version"

# Construit le paquet depuis une copie des sources dans $1 ; les fichiers produits y restent.
construire() {
    local dossier=$1
    rm -rf "$dossier/lanterno-$version" "$dossier"/lanterno*_"$version"_*
    mkdir -p "$dossier/lanterno-$version"
    tar -C "$racine" --exclude='./build*' --exclude=./.git -cf - . \
        | tar -C "$dossier/lanterno-$version" -xf -
    local croise=()
    [[ "$architecture" == "$native" ]] || croise=(-a "$architecture")
    (cd "$dossier/lanterno-$version" \
        && DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -b --no-sign \
            "${croise[@]}") >"$dossier/construction.log" 2>&1 \
        || { tail -n 40 "$dossier/construction.log"; echec "dpkg-buildpackage failed"; }
}

echo "== package build ($architecture)"
construire "$construction"
paquet="$construction/lanterno_${version}_${architecture}.deb"
paquet_banc="$construction/lanterno-banc_${version}_${architecture}.deb"
changes="$construction/lanterno_${version}_${architecture}.changes"
for p in "$paquet" "$paquet_banc"; do
    [[ -f "$p" ]] || echec "no package named $(basename "$p")"
    echo "package: $p"
done

echo "== lintian"
lintian --fail-on error,warning "$changes"

echo "== control fields"
dpkg-deb --info "$paquet"
champ() { dpkg-deb --field "$paquet" "$1"; }
[[ $(champ Package) == lanterno ]] || echec "Package is not lanterno"
[[ $(champ Version) == "$version" ]] || echec "Version is not $version"
[[ $(champ Architecture) == "$architecture" ]] || echec "Architecture is not $architecture"
[[ -n $(champ Maintainer) ]] || echec "no Maintainer"
[[ -n $(champ Description) ]] || echec "no Description"
[[ -n $(champ Section) ]] || echec "no Section"
dpkg-deb --info "$paquet_banc" | sed -n '/^ Package:/,$p'
champ_banc() { dpkg-deb --field "$paquet_banc" "$1"; }
[[ $(champ_banc Package) == lanterno-banc ]] || echec "Package is not lanterno-banc"
[[ $(champ_banc Version) == "$version" ]] || echec "lanterno-banc: Version is not $version"
[[ $(champ_banc Architecture) == "$architecture" ]] \
    || echec "lanterno-banc: Architecture is not $architecture"
# L'icône du lampadaire et le guide sont ceux de la console, de la même construction.
grep -q "^lanterno (= $version)," <<<"$(champ_banc Depends)" \
    || echec "lanterno-banc does not depend on lanterno (= $version) first"

# Les deux paquets dépaquetés dans un même arbre, comme installés.
extrait=$(mktemp -d)
trap 'rm -rf "$extrait"' EXIT
dpkg -x "$paquet" "$extrait"
dpkg -x "$paquet_banc" "$extrait"
programme="$extrait/usr/bin/lanterno"
banc="$extrait/usr/bin/lanterno-banc"
simulateur="$extrait/usr/bin/lanterno-simulateur"

echo "== binaries"
for binaire in "$programme" "$banc" "$simulateur"; do
    nom=${binaire#"$extrait"/}
    en_tete=$(readelf -h "$binaire")
    grep -q "Type: *DYN" <<<"$en_tete" || echec "$nom is not a position-independent executable"
    [[ -z "$machine" ]] || grep -q "Machine: *$machine\$" <<<"$en_tete" \
        || echec "$nom is not built for $machine: $(grep Machine <<<"$en_tete")"
    echo "$nom: $(grep -o 'Machine:.*' <<<"$en_tete" | tr -s ' ')"
    if [[ "$architecture" == armhf ]]; then
        # armhf : ARMv7 à virgule flottante matérielle, la base des Raspberry Pi 2 et suivants.
        attributs=$(readelf -A "$binaire")
        grep -q "Tag_CPU_arch: v7" <<<"$attributs" || echec "$nom is not ARMv7"
        grep -q "Tag_ABI_VFP_args: VFP registers" <<<"$attributs" || echec "$nom is not hard-float"
    fi
done
# FORTIFY : les seuls memcpy du programme viennent des QList de Qt, dont gcc ne connaît pas la
# taille ; hardening-check n'y trouve donc aucune fonction protégée. On vérifie à la place que
# chaque fichier des programmes (et de ce que le banc et le simulateur reprennent de tools/) a
# été compilé avec _FORTIFY_SOURCE.
compilations=$(grep -E ' -c [^ ]*/(src|tools)/[^ ]*\.cpp$' "$construction/construction.log")
for dossier in src tools/banc tools/simulateur; do
    grep -q " -c [^ ]*/$dossier/" <<<"$compilations" \
        || echec "no compile command of $dossier/ in the build log"
done
! grep -v -- '-D_FORTIFY_SOURCE=2' <<<"$compilations" \
    || echec "files of src/ or tools/ compiled without -D_FORTIFY_SOURCE=2"
# Flot de contrôle (CET) : les fichiers de démarrage de la libc de Debian 12 (Scrt1.o, crti.o)
# n'ont pas la note qui l'annonce, l'éditeur de liens n'en laisse donc à aucun programme du
# système, quelles que soient les options du compilateur.
# Le désassemblage cherche la protection contre le saut de pile : l'objdump de la cible.
outils=$(mktemp -d)
[[ "$architecture" == "$native" ]] || ln -s "$(command -v "$triplet-objdump")" "$outils/objdump"
PATH="$outils:$PATH" hardening-check --nofortify --nocfprotection "$programme" "$banc" "$simulateur"
rm -r "$outils"

# Depends d'un paquet ($1) face aux bibliothèques que lient ses programmes (la suite).
verifier_dependances() {
    local deb=$1 dependances necessaires attendus soname proprietaire b d noms attendus_tries
    shift
    dependances=$(dpkg-deb --field "$deb" Depends)
    echo "$(basename "$deb"): Depends: $dependances"
    mapfile -t necessaires < <(for b in "$@"; do readelf -d "$b"; done \
        | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
    attendus=()
    for soname in "${necessaires[@]}"; do
        # /lib et /usr/lib sont un seul dossier, mais dpkg ne connaît que le chemin de son paquet.
        proprietaire=""
        for d in "/usr/lib/$triplet" "/lib/$triplet"; do
            [[ -e "$d/$soname" ]] || continue
            if proprietaire=$(dpkg -S "$d/$soname" 2>/dev/null); then
                proprietaire=${proprietaire%%:*}
                break
            fi
        done
        [[ -n "$proprietaire" ]] || echec "no $architecture package owns $soname ($triplet)"
        dpkg-query -W -f='${Status}' "$proprietaire:$architecture" 2>/dev/null \
            | grep -q 'install ok installed' || echec "$proprietaire:$architecture is not installed"
        echo "$soname <- $proprietaire:$architecture"
        attendus+=("$proprietaire")
    done
    # Le premier nom de chaque alternative (libqt5gui5 | libqt5gui5-gles), sans sa version ; la
    # console, dont dépend le banc, n'est pas une bibliothèque.
    noms=$(tr ',' '\n' <<<"$dependances" | sed 's/|.*//; s/([^)]*)//g; s/ //g' | sed '/^$/d' \
        | grep -vx lanterno | sort -u)
    attendus_tries=$(printf '%s\n' "${attendus[@]}" | sort -u)
    if [[ "$noms" != "$attendus_tries" ]]; then
        diff <(echo "$attendus_tries") <(echo "$noms") || true
        echec "$(basename "$deb"): Depends does not name exactly the packages of the linked libraries (< linked, > Depends)"
    fi
}
echo "== Depends from the :$architecture libraries"
verifier_dependances "$paquet" "$programme"
verifier_dependances "$paquet_banc" "$banc" "$simulateur"

echo "== file list"
attendus=(
    ./usr/bin/lanterno
    "./usr/share/applications/$id.desktop"
    ./usr/share/doc/lanterno/changelog.gz
    ./usr/share/doc/lanterno/copyright
    ./usr/share/doc/lanterno/guide-operateur.html
    ./usr/share/doc/lanterno/guide-operateur.md.gz
)
for taille in 16 24 32 48 64 128 256; do
    attendus+=("./usr/share/icons/hicolor/${taille}x${taille}/apps/$id.png")
done
attendus+=(
    "./usr/share/icons/hicolor/scalable/apps/$id.svg"
    ./usr/share/lanterno/guide-operateur.html
    ./usr/share/man/fr/man1/lanterno.1.gz
    ./usr/share/man/man1/lanterno.1.gz
    "./usr/share/metainfo/$id.metainfo.xml"
)
# Les fichiers et liens, sans les dossiers : ni plus ni moins que ce qu'on attend.
contenu=$(dpkg-deb --contents "$paquet" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [[ "$contenu" != "$(printf '%s\n' "${attendus[@]}" | sort)" ]]; then
    diff <(printf '%s\n' "${attendus[@]}" | sort) <(echo "$contenu") || true
    echec "the package does not hold exactly the expected files (< expected, > found)"
fi
echo "$contenu"
attendus_banc=(
    ./usr/bin/lanterno-banc
    ./usr/bin/lanterno-simulateur
    ./usr/share/applications/org.lanterno.banc.desktop
    ./usr/share/doc/lanterno-banc/changelog.gz
    ./usr/share/doc/lanterno-banc/copyright
    ./usr/share/man/fr/man1/lanterno-banc.1.gz
    ./usr/share/man/fr/man1/lanterno-simulateur.1.gz
    ./usr/share/man/man1/lanterno-banc.1.gz
    ./usr/share/man/man1/lanterno-simulateur.1.gz
)
contenu=$(dpkg-deb --contents "$paquet_banc" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [[ "$contenu" != "$(printf '%s\n' "${attendus_banc[@]}" | sort)" ]]; then
    diff <(printf '%s\n' "${attendus_banc[@]}" | sort) <(echo "$contenu") || true
    echec "lanterno-banc does not hold exactly the expected files (< expected, > found)"
fi
echo "$contenu"
[[ $(readlink -f "$extrait/usr/share/doc/lanterno/guide-operateur.html") \
    == "$extrait/usr/share/lanterno/guide-operateur.html" ]] \
    || echec "the guide in /usr/share/doc does not lead to /usr/share/lanterno"

echo "== launcher, AppStream metadata and the operator's guide"
lanceur="$extrait/usr/share/applications/$id.desktop"
metainfo="$extrait/usr/share/metainfo/$id.metainfo.xml"
guide="$extrait/usr/share/lanterno/guide-operateur.html"
desktop-file-validate "$lanceur"
grep -qx "Exec=lanterno" "$lanceur" || echec "the launcher does not start lanterno"
grep -qx "Icon=$id" "$lanceur" || echec "the launcher does not name the icon $id"
grep -qx "Actions=guide;" "$lanceur" || echec "the launcher offers no guide action"
action=$(sed -n '/^\[Desktop Action guide\]/,/^\[/p' "$lanceur")
grep -qx "Name=Guide de l'opérateur" <<<"$action" || echec "the guide action is not named"
grep -qx "Exec=xdg-open /usr/share/lanterno/guide-operateur.html" <<<"$action" \
    || echec "the guide action does not open the packaged guide: $action"
appstreamcli validate --no-net "$metainfo"
appstreamcli validate-tree --no-net "$extrait"
grep -q "<release version=\"$version\"" "$metainfo" || echec "the metainfo has no release $version"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" \
    || echec "the metainfo does not give the licence"
grep -q "<title>Guide de l'opérateur de Lanterno</title>" "$guide" || echec "the guide has no title"
grep -q '<meta charset="utf-8">' "$guide" || echec "the guide does not say its encoding"
grep -q '<table>' "$guide" || echec "the guide's tables were not rendered"
! grep -q '```' "$guide" || echec "the guide's code blocks were not rendered"
lanceur_banc="$extrait/usr/share/applications/org.lanterno.banc.desktop"
desktop-file-validate "$lanceur_banc"
grep -qx "Name=Lanterno, banc d'essai" "$lanceur_banc" || echec "the bench's menu entry is not named"
grep -qx "Exec=lanterno-banc" "$lanceur_banc" || echec "the bench's launcher does not start lanterno-banc"
grep -qx "Icon=$id" "$lanceur_banc" || echec "the bench's launcher does not name the icon $id"

echo "== man pages"
# Les avertissements de groff (macro inconnue, ligne trop longue, caractère sans glyphe…) font
# échouer, dans la langue par défaut d'un système et en français ; la langue française est
# compilée ici, sans toucher aux langues de la machine.
langues=$(mktemp -d)
localedef -i fr_FR -f UTF-8 "$langues/fr_FR.UTF-8"
for commande in lanterno lanterno-banc lanterno-simulateur; do
    page="$extrait/usr/share/man/man1/$commande.1.gz"
    cmp <(zcat "$page") <(zcat "$extrait/usr/share/man/fr/man1/$commande.1.gz") \
        || echec "man1 and fr/man1 hold different pages for $commande"
    zgrep -q "^\.TH ${commande^^} 1 .* \"lanterno $version\"" "$page" \
        || echec "the man page of $commande does not give version $version"
    avertissements=$(zcat "$page" | mandoc -T lint -W warning 2>&1) \
        || echec "mandoc -T lint ($commande): $avertissements"
    for langue in C C.UTF-8 fr_FR.UTF-8; do
        avertissements=$(LOCPATH="$langues" LC_ALL=$langue MANWIDTH=80 man --warnings -l "$page" \
            2>&1 >/dev/null)
        [[ -z "$avertissements" ]] || echec "man page warnings ($commande) under $langue: $avertissements"
    done
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | sed -n '1,8p'
done
rm -r "$langues"

if [[ "$architecture" == "$native" ]]; then
    echo "== cmake --install: refused whole from an unbuilt tree, complete from the console's target"
    # L'arbre que laisse scripts/demarrer.sh : la seule cible lanterno (et le simulateur).
    arbre="$construction/installation"
    rm -rf "$arbre"
    cmake -S "$racine" -B "$arbre/construction" -DCMAKE_BUILD_TYPE=Release -DLANTERNO_TESTS=OFF \
        >/dev/null
    ! cmake --install "$arbre/construction" --prefix "$arbre/usr" >"$arbre/refus.log" 2>&1 \
        || echec "cmake --install of an unbuilt tree did not refuse"
    [[ ! -e "$arbre/usr" ]] || echec "cmake --install of an unbuilt tree copied files: $(find "$arbre/usr" -type f)"
    grep -q 'nothing was installed' "$arbre/refus.log" || { cat "$arbre/refus.log"; echec "no clear refusal"; }
    cmake --build "$arbre/construction" --parallel "$jobs" --target lanterno >/dev/null
    cmake --install "$arbre/construction" --prefix "$arbre/usr" >/dev/null
    # Les fichiers du paquet, moins ceux que Debian ajoute (changelog, copyright, lien du guide)
    # ou compresse.
    installes=$(cd "$arbre" && find usr -type f | sed 's|^|./|' | sort)
    attendus_cmake=$(printf '%s\n' "${attendus[@]}" \
        | grep -Ev '/doc/lanterno/(changelog\.gz|copyright|guide-operateur\.html)$' \
        | sed 's/\.gz$//' | sort)
    if [[ "$installes" != "$attendus_cmake" ]]; then
        diff <(echo "$attendus_cmake") <(echo "$installes") || true
        echec "cmake --install does not install what the package holds (< package, > installed)"
    fi
    echo "$(wc -l <<<"$installes") files installed, the package's own"
    rm -rf "$arbre"

    echo "== reproducibility: a second build from another folder"
    construire "$construction/bis"
    for p in lanterno lanterno-dbgsym lanterno-banc lanterno-banc-dbgsym; do
        nom="${p}_${version}_${architecture}.deb"
        cmp "$construction/$nom" "$construction/bis/$nom" \
            || echec "$nom differs between two builds"
        echo "$nom: same bytes ($(sha256sum <"$construction/$nom" | cut -c1-16))"
    done
fi

# Un programme d'une autre architecture ne démarre que si binfmt_misc le confie à qemu
# (scripts/tester-pi.sh l'enregistre) ; là où la machine le refuse, on le dit et on s'arrête ici.
if [[ "$architecture" != "$native" ]]; then
    emulateur=$(emulateur_de "$architecture") || echec "no cross toolchain file for $architecture in cmake/"
    if ! grep -qx enabled "/proc/sys/fs/binfmt_misc/$emulateur" 2>/dev/null; then
        echo "WARNING: $architecture programs cannot be started here (no binfmt_misc);" \
            "the window checks are left out" >&2
        echo "== package checks passed, without starting the programs: $(basename "$paquet") $(basename "$paquet_banc")"
        exit 0
    fi
fi

echo "== window icon and class, on its own X server"
source "$racine/tools/soutien/serveurx.sh"
# La fenêtre de la console sur cet affichage, attendue une minute au plus (longtemps sous
# émulation) ; rien si elle ne vient pas.
fenetre_de_la_console() {
    local fenetre="" _
    for _ in $(seq 600); do
        fenetre=$(xwininfo -root -tree 2>/dev/null \
            | awk '/"Lanterno Gestion du Segment de Lampadaires"/ { print $1; exit }')
        [[ -n "$fenetre" ]] && break
        sleep 0.1
    done
    echo "$fenetre"
}
dossier_xvfb=$(mktemp -d)
trap 'arreter_xvfb; rm -rf "$extrait" "$dossier_xvfb"' EXIT
demarrer_xvfb 1024x768x24 "$dossier_xvfb" || echec "Xvfb did not start"
QT_QPA_PLATFORM=xcb "$programme" &
console=$!
fenetre=$(fenetre_de_la_console)
[[ -n "$fenetre" ]] || echec "the window did not show"
# L'icône se pose juste après la première peinture (les bureaux suivent la propriété) : on
# l'attend, longtemps sous émulation. Lue en entier : couper la sortie de xprop le tuerait par
# SIGPIPE, et pipefail avec lui.
for _ in $(seq 600); do
    icone=$(xprop -id "$fenetre" -notype _NET_WM_ICON)
    icone=${icone:0:300}
    grep -q 'Icon (16 x 16)' <<<"$icone" && break
    sleep 0.1
done
classe=$(xprop -id "$fenetre" -notype WM_CLASS)
kill "$console"
wait "$console" 2>/dev/null || true
grep -q '_NET_WM_ICON = .*Icon (16 x 16)' <<<"$icone" \
    || echec "the window gives no 16x16 icon: $icone"
echo "${icone%%$'\n'*}"
echo "$classe"
classe_lanceur=$(sed -n 's/^StartupWMClass=//p' "$lanceur")
grep -q "\"$classe_lanceur\"" <<<"$classe" \
    || echec "WM_CLASS does not hold the launcher's StartupWMClass $classe_lanceur"
arreter_xvfb
unset DISPLAY

echo "== installed program, started and closed on its own X server"
tst_programme=${LANTERNO_TST_PROGRAMME:-}
if [[ -z "$tst_programme" ]]; then
    [[ "$architecture" == "$native" ]] \
        || echec "LANTERNO_TST_PROGRAMME must name tst_programme built for $architecture"
    cmake -S "$racine" -B "$construction/tst" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$construction/tst" --parallel "$jobs" --target tst_programme >/dev/null
    tst_programme="$construction/tst/tests/tst_programme"
fi
(sans_ecran && LANTERNO_PROGRAMME="$programme" "$tst_programme")

echo "== the unpacked bench: its launcher's class, and its unattended trial, on its own X server"
# La version que dit le simulateur du paquet, puis le banc : la classe de sa fenêtre est celle
# que nomme son lanceur, et son essai connecte la console, envoie un ordre et en montre la
# réponse.
dite=$("$simulateur" --version)
[[ "$dite" == "lanterno-simulateur $version" ]] \
    || echec "the packaged lanterno-simulateur --version says \"$dite\", not $version"
demarrer_xvfb 1024x768x24 "$dossier_xvfb" || echec "Xvfb did not start"
QT_QPA_PLATFORM=xcb "$banc" --capture "$dossier_xvfb/banc.png" --apres 600000 </dev/null \
    >"$dossier_xvfb/classe.log" &
banc_pid=$!
fenetre=$(fenetre_de_la_console)
[[ -n "$fenetre" ]] || echec "the bench's window did not show"
classe=$(xprop -id "$fenetre" -notype WM_CLASS)
kill "$banc_pid"
wait "$banc_pid" 2>/dev/null || true
echo "$classe"
classe_lanceur=$(sed -n 's/^StartupWMClass=//p' "$lanceur_banc")
grep -q "\"$classe_lanceur\"" <<<"$classe" \
    || echec "the bench's WM_CLASS does not hold its launcher's StartupWMClass $classe_lanceur"
etat=0
QT_QPA_PLATFORM=xcb timeout 300 "$banc" --essai </dev/null >"$dossier_xvfb/essai.log" || etat=$?
arreter_xvfb
unset DISPLAY
grep -E '^(la console|lampe|essai)' "$dossier_xvfb/essai.log" || true
((etat == 0)) || echec "lanterno-banc --essai ended with status $etat"
grep -q '^essai réussi' "$dossier_xvfb/essai.log" || echec "the bench's trial did not succeed"

if [[ "$architecture" == "$native" ]]; then
    echo "== the Debian test of the installed package (debian/tests, autopkgtest on this machine)"
    # Le lanceur « null » d'autopkgtest teste sur cette machine même : le paquet y est installé
    # le temps du test, puis retiré s'il n'y était pas.
    retirer=()
    for p in lanterno lanterno-banc; do
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            avant=$(dpkg-query -W -f='${Version}' "$p")
            changement "$p $avant is replaced by ${p}_${version}_${architecture}.deb" \
                "apt-get install --reinstall $p=$avant, or apt-get purge $p"
        else
            changement_passager "$p is installed from ${p}_${version}_${architecture}.deb for the test, then purged" \
                "apt-get purge $p"
            retirer+=("$p")
        fi
    done
    set +e
    en_root autopkgtest "$paquet" "$paquet_banc" "$construction/lanterno-$version" -- null \
        >"$construction/autopkgtest.log" 2>&1
    etat=$?
    set -e
    if ((${#retirer[@]})); then
        en_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
            purge -y -qq "${retirer[@]}" >/dev/null
    fi
    ((etat == 0)) || { tail -n 40 "$construction/autopkgtest.log"; echec "autopkgtest failed ($etat)"; }
    for test in demarrage banc; do
        grep -m1 -E "^$test +PASS" "$construction/autopkgtest.log" \
            || echec "autopkgtest did not pass $test"
    done
fi

echo "== package checks passed: $(basename "$paquet") $(basename "$paquet_banc")"
