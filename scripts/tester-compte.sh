#!/usr/bin/env bash
# La suite entière (CTest, offscreen) sous un compte ordinaire, comme la lance un technicien :
# un test que seul root réussit échoue ici. Construit une copie des sources dans un dossier neuf
# de /tmp, que le compte peut lire et où il écrit sa construction et son Testing/, retiré à la
# fin. Lancé par root (la CI), le compte est « nobody » (ou $LANTERNO_COMPTE) par runuser ; lancé
# par un compte ordinaire, c'est lui. Ne s'écarte jamais en silence : s'il ne peut pas tourner,
# il échoue.
#   scripts/tester-compte.sh                      # la suite native
#   scripts/tester-compte.sh arm64 [OPTION]...    # construite en croisé, sous qemu-user, avec ces
#                                                 # options de ctest (scripts/tester-pi.sh la
#                                                 # lance ainsi, une fois la machine prête)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
jobs=${LANTERNO_JOBS:-$(nproc)}
architecture=${1:-}
triplet= # celui de la chaîne croisée ; vide pour la suite native
if (($#)); then
    shift
    if ! triplet=$(triplet_de "$architecture") || [[ ! -f "$racine/cmake/$triplet.cmake" ]]; then
        echo "usage: $0 [arm64|armhf [ctest option]...]" >&2
        exit 2
    fi
fi

echec() {
    echo "FAILED: $*" >&2
    exit 1
}

if [[ $(id -u) -eq 0 ]]; then
    compte=${LANTERNO_COMPTE:-nobody}
    uid=$(id -u "$compte" 2>/dev/null) || echec "no account $compte to run the suite unprivileged"
    ((uid != 0)) || echec "$compte is root"
    command -v runuser >/dev/null || echec "runuser (util-linux) is missing"
    comme_compte=(runuser -u "$compte" --)
else
    compte=$(id -un)
    comme_compte=()
fi

dossier=$(mktemp -d /tmp/lanterno-compte.XXXXXX)
trap 'rm -rf "$dossier"' EXIT
mkdir -p "$dossier/sources" "$dossier/maison" "$dossier/session"
tar -C "$racine" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$dossier/sources" -xf -
chmod 700 "$dossier/session"
if ((${#comme_compte[@]})); then
    chown -R "$compte:" "$dossier"
    echo "unprivileged account: $compte (uid $uid), in $dossier (removed afterwards)"
fi

# Un environnement de session ordinaire, rien de celui de root : ni son dossier, ni ses réglages.
cd "$dossier"
"${comme_compte[@]}" env -i PATH="/usr/local/bin:/usr/bin:/bin" LANG=C.UTF-8 \
    HOME="$dossier/maison" XDG_RUNTIME_DIR="$dossier/session" QT_QPA_PLATFORM=offscreen \
    bash -c '
        set -euo pipefail
        [[ $(id -u) -ne 0 ]] || { echo "FAILED: the unprivileged run is root" >&2; exit 1; }
        dossier=$1 jobs=$2 triplet=$3
        shift 3
        cd "$dossier"
        cmake -S sources -B construction -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            ${triplet:+"-DCMAKE_TOOLCHAIN_FILE=$dossier/sources/cmake/$triplet.cmake"} >/dev/null
        cmake --build construction --parallel "$jobs" >/dev/null
        ctest --test-dir construction --output-on-failure "$@"' \
    tester-compte "$dossier" "$jobs" "$triplet" "$@" \
    || echec "the ${architecture:-native} suite fails for the unprivileged account $compte"
echo "the whole ${architecture:-native} suite passes as $compte"
