# Ce que partagent les scripts du dépôt, chargé par « source scripts/commun.sh » : l'installation
# de ce qui manque, l'annonce de ce qu'elle change sur la machine, l'émulateur d'une
# architecture. Tout ce que les scripts écrivent est en anglais, comme le README.

lanterno_racine=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Un outil absent arrête le script sur une ligne qui dit lequel et comment l'avoir, plutôt que
# sur le seul code 127.
command_not_found_handle() {
    echo "error: $1 is not installed (scripts/preparer.sh --tests installs every tool the scripts use)" >&2
    return 127
}

# Lance une commande en root : directement, ou par sudo pour un compte ordinaire.
en_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "error: '$*' needs root: run this script as root, or install sudo" >&2
        exit 1
    fi
}

# Dit, avant de le faire, ce qu'un script change sur la machine, et comment le défaire. Une
# commande qui en lance d'autres (scripts/tester.sh) les compte dans $LANTERNO_CHANGEMENTS.
changement() {
    echo "machine change: $1 (undo: $2)"
    [[ -z "${LANTERNO_CHANGEMENTS:-}" ]] || echo "$1" >>"$LANTERNO_CHANGEMENTS"
}
# Ce qu'un script change le temps d'un test et défait lui-même juste après.
changement_passager() {
    echo "temporary machine change: $1 (undone by the script; if it stops first: $2)"
}
# Le bilan des changements comptés depuis que $LANTERNO_CHANGEMENTS a été créé.
bilan_changements() {
    local n
    n=$(wc -l <"$LANTERNO_CHANGEMENTS")
    if ((n == 0)); then
        echo "machine changes by this run: none (everything was already in place)"
    else
        echo "machine changes by this run: $n, each on a 'machine change:' line above with its undo"
    fi
}

# Les paquets de la liste qui ne sont pas installés (nom ou nom:architecture).
paquets_manquants() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "${p%%/*}" 2>/dev/null | grep -q 'install ok installed' \
            || echo "$p"
    done
}

# Installe par apt les paquets de la liste qui manquent ; ne fait rien quand tout est là. Un nom
# peut porter sa suite (qemu-user/bookworm-backports).
installer() {
    local manquants
    mapfile -t manquants < <(paquets_manquants "$@")
    installer_tels_quels "${manquants[@]}"
}
# De même, sans regarder ce qui est déjà là (une version trop ancienne à remplacer).
installer_tels_quels() {
    (($#)) || return 0
    # Juste après le démarrage d'un bureau, la mise à jour automatique tient souvent le verrou
    # de dpkg : on l'attend, dix minutes au plus.
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    en_root "${apt[@]}" update -qq
    # Le défaire nomme chaque paquet qu'apt ajoute, dépendances comprises : « purge des noms
    # demandés puis autoremove » en laisserait, qu'un paquet déjà là recommande ou suggère (apt
    # les garde alors). Une mise à niveau (la version d'avant entre crochets) n'est pas défaite.
    # libc6 d'une autre architecture compte pour essentiel : d'où --allow-remove-essential.
    local nouveaux
    mapfile -t nouveaux < <(en_root "${apt[@]}" install -s --no-install-recommends "$@" \
        | awk '$1 == "Inst" && $3 !~ /^\[/ { print $2 }')
    changement "apt-get install $* (${#nouveaux[@]} new packages with their dependencies; the .deb files stay in /var/cache/apt/archives)" \
        "apt-get purge -y --allow-remove-essential ${nouveaux[*]} && apt-get clean"
    en_root "${apt[@]}" install -y -qq --no-install-recommends "$@" >/dev/null
}

# Le triplet multiarch et l'émulateur d'une architecture Debian (arm64, armhf…) : l'émulateur
# est celui que nomme le fichier de chaîne croisée cmake/<triplet>.cmake, seul à le dire.
triplet_de() {
    dpkg-architecture -a "$1" -q DEB_HOST_MULTIARCH 2>/dev/null
}
emulateur_de() {
    local chaine
    chaine="$lanterno_racine/cmake/$(triplet_de "$1").cmake"
    [[ -f "$chaine" ]] || return 1
    sed -n 's/^set(lanterno_qemu \([^ )]*\))$/\1/p' "$chaine"
}
