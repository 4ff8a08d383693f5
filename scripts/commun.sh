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

# Dit, avant de le faire, ce qu'un script change sur la machine, et comment le défaire.
changement() {
    echo "machine change: $1 (undo: $2)"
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
    local noms=("${@%%/*}")
    changement "apt-get install $* (with their dependencies; the .deb files stay in /var/cache/apt/archives)" \
        "apt-get purge ${noms[*]} && apt-get autoremove --purge && apt-get clean"
    # Juste après le démarrage d'un bureau, la mise à jour automatique tient souvent le verrou
    # de dpkg : on l'attend, dix minutes au plus.
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    en_root "${apt[@]}" update -qq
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
