#!/usr/bin/env bash
# La console pour le Raspberry Pi, construite et testée ici sous émulation :
#   scripts/tester-pi.sh          # arm64 (Pi 3, 4, 5, Zero 2 W avec un système 64 bits)
#   scripts/tester-pi.sh armhf    # ARMv7 (Pi 2 et suivants avec un système 32 bits)
# Installe ce qu'il lui faut (les bibliothèques multiarch de l'architecture, le compilateur
# croisé, qemu-user de bookworm-backports, l'enregistrement dans binfmt_misc), construit en
# croisé tout l'arbre dans build-<arch>, passe toute la suite ctest sous qemu-user, puis construit
# le paquet Debian de cette architecture et le contrôle (scripts/verifier-paquet.sh <arch>) :
# lintian, champ Architecture, machine du binaire, Depends tiré des bibliothèques :<arch>, le
# programme du paquet lancé et fermé sous émulation. Demande root (ou sudo) ; chaque changement de
# la machine est annoncé juste avant, avec le moyen de le défaire. Sort au premier échec.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
architecture=${1:-arm64}
jobs=${LANTERNO_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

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
        "apt-get purge '?and(?installed,?architecture($architecture))' && dpkg --remove-architecture $architecture"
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
binfmt=/proc/sys/fs/binfmt_misc
if [[ ! -e "$binfmt/register" ]]; then
    changement "mount binfmt_misc on $binfmt" "umount $binfmt"
    en_root mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
fi
if [[ -e "$binfmt/register" && ! -e "$binfmt/$qemu" ]]; then
    changement "binfmt_misc runs $architecture programs through $qemu" "echo -1 > $binfmt/$qemu"
    en_root sh -c "cat /usr/lib/binfmt.d/$qemu.conf > $binfmt/register" 2>/dev/null || true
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

echo "== $architecture: Debian package"
LANTERNO_TST_PROGRAMME="$construction/tests/tst_programme" \
    "$racine/scripts/verifier-paquet.sh" "$architecture"

echo "== $architecture: all tests passed"
