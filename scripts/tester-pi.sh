#!/usr/bin/env bash
# La console pour le Raspberry Pi, construite et testée ici sous émulation :
#   scripts/tester-pi.sh          # arm64 (Pi 3, 4, 5, Zero 2 W avec un système 64 bits)
#   scripts/tester-pi.sh armhf    # ARMv7 (Pi 2 et suivants avec un système 32 bits)
#   scripts/tester-pi.sh arm64 --preparer   # ne fait que mettre la machine en place, puis s'arrête
# Installe ce qu'il lui faut (les bibliothèques multiarch de l'architecture, le compilateur
# croisé, qemu-user de bookworm-backports, l'enregistrement dans binfmt_misc), construit en
# croisé tout l'arbre dans build-<arch>, passe toute la suite ctest sous qemu-user, puis de
# nouveau sous un compte ordinaire (scripts/tester-compte.sh <arch> ; nobody quand root lance),
# puis construit le paquet Debian de cette architecture et le contrôle
# (scripts/verifier-paquet.sh <arch>) : lintian, champ Architecture, machine du binaire, Depends
# tiré des bibliothèques :<arch>, le programme du paquet lancé et fermé sous émulation. Demande
# root (ou sudo) ; chaque changement de la machine est annoncé juste avant, avec le moyen de le
# défaire. Sort au premier échec.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
architecture=${1:-arm64}
preparer_seulement=0
[[ "${2:-}" != --preparer ]] || preparer_seulement=1
jobs=$lanterno_jobs

"$racine/scripts/preparer.sh" --tests
if ! qemu=$(emulateur_de "$architecture") || [[ -z "$qemu" ]]; then
    echo "usage: $0 [arm64|armhf] (an architecture with its cross toolchain file in cmake/)" >&2
    exit 2
fi
triplet=$(triplet_de "$architecture")
construction="$racine/build-$architecture"

echo "== $architecture: cross compiler, multiarch libraries and qemu-user"
if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    changement "dpkg --add-architecture $architecture" \
        "apt-get purge -y --allow-remove-essential '?and(?installed,?architecture($architecture))' && dpkg --remove-architecture $architecture"
    en_root dpkg --add-architecture "$architecture"
fi
# Le qemu 7.2 de Debian 12 refuse clone(CLONE_PIDFD), par lequel QProcess démarre un programme :
# tst_programme n'y obtient jamais son serveur X. Celui des backports passe toute la suite.
if ! grep -rqs '^[^#]*bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    changement "apt source bookworm-backports in /etc/apt/sources.list.d/bookworm-backports.sources" \
        "rm /etc/apt/sources.list.d/bookworm-backports.sources && apt-get update"
    en_root tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null <<'FIN'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
FIN
fi
croises=(crossbuild-essential-"$architecture")
for p in qtbase5-dev libqt5serialport5-dev libx11-dev libxtst-dev libxdamage-dev; do
    croises+=("$p:$architecture")
done
mapfile -t manquants < <(paquets_manquants "${croises[@]}")
version_qemu=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
if [[ -z "$version_qemu" ]] || dpkg --compare-versions "$version_qemu" lt 1:10; then
    manquants+=(qemu-user/bookworm-backports qemu-user-binfmt/bookworm-backports)
fi
installer_tels_quels "${manquants[@]}"

# Les tests qui démarrent la console ou le simulateur passent un programme ARM au noyau, qui ne le
# fait tourner par qemu qu'une fois le format connu de binfmt_misc. Pas de systemd-binfmt dans un
# conteneur : l'enregistrement se fait donc ici.
# Une machine qui refuse binfmt_misc (conteneur sans privilège) fait encore tourner chaque test
# sous qemu, sauf ceux qui lancent un programme ARM (le simulateur, la console) : ils sont alors
# écartés, et la sortie le dit.
# binfmt_misc est celui du noyau : depuis un conteneur ou un chroot, l'enregistrement vaut pour
# toute la machine. Le montage est d'abord essayé dans un espace de montage jetable, /proc y
# étant rendu privé, pour n'annoncer que ce qui se fera (un conteneur sans privilège le refuse à
# chaque passage) ; la racine d'un chroot n'est pas un point de montage : d'où « unchanged ».
binfmt=/proc/sys/fs/binfmt_misc
if [[ ! -e "$binfmt/register" ]] && en_root unshare --mount --propagation unchanged \
    sh -c "mount --make-rprivate /proc && mount -t binfmt_misc binfmt_misc $binfmt" 2>/dev/null; then
    changement "mount binfmt_misc on $binfmt (the kernel's own, shared by the whole machine)" \
        "umount $binfmt"
    en_root mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [[ -e "$binfmt/register" && ! -e "$binfmt/$qemu" ]] && en_root test -w "$binfmt/register"; then
    changement "binfmt_misc runs $architecture programs through $qemu (the kernel's table: from a container or chroot, every $architecture program of the whole machine goes through this qemu, until undone or the next boot)" \
        "echo -1 > $binfmt/$qemu"
    en_root sh -c "cat /usr/lib/binfmt.d/$qemu.conf > $binfmt/register" 2>/dev/null || true
fi
if ((preparer_seulement)); then
    echo "== $architecture: the machine is ready (--preparer: nothing built, nothing run)"
    exit 0
fi
ecartes=()
if ! grep -qx enabled "$binfmt/$qemu" 2>/dev/null; then
    ecartes=(-E '^(tst_programme|tst_simulateur|tst_bout_en_bout|tst_lampes)$')
    echo "WARNING: binfmt_misc does not run $architecture programs through $qemu here;" \
        "the tests that start one are left out of this run" >&2
fi

echo "== $architecture: cross build"
cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/$triplet.cmake" >/dev/null
cmake --build "$construction" --parallel "$jobs"

echo "== $architecture: the whole suite under $qemu"
ctest --test-dir "$construction" --output-on-failure "${ecartes[@]}"

echo "== $architecture: the whole suite under $qemu as an unprivileged account"
if [[ $(id -u) -eq 0 ]]; then
    LANTERNO_JOBS=$jobs "$racine/scripts/tester-compte.sh" "$architecture" "${ecartes[@]}"
else
    echo "the suite above ran as $(id -un) (uid $(id -u)), an unprivileged account"
fi

echo "== $architecture: Debian package"
LANTERNO_TST_PROGRAMME="$construction/tests/tst_programme" \
    "$racine/scripts/verifier-paquet.sh" "$architecture"

echo "== $architecture: all tests passed"
