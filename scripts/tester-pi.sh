#!/usr/bin/env bash
# The console for the Raspberry Pi, built and tested here under emulation:
#   scripts/tester-pi.sh          # arm64 (Pi 3, 4, 5, Zero 2 W with a 64-bit system)
#   scripts/tester-pi.sh armhf    # ARMv7 (Pi 2 and later with a 32-bit system)
# Installs what it needs (the architecture's multiarch libraries, the cross compiler, qemu-user
# from bookworm-backports, binfmt_misc registration), cross-builds the whole tree in
# build-<arch>, runs the whole ctest suite under qemu-user, then builds that architecture's
# Debian package and checks it (scripts/verifier-paquet.sh <arch>): lintian, Architecture
# field, machine of the binary, Depends from the :<arch> libraries, and the packaged program
# started and closed under emulation. Needs root (or sudo). Exits non-zero on the first failure.
set -euo pipefail

racine=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
architecture=${1:-arm64}
jobs=${LANTERNO_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

case "$architecture" in
arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64 ;;
armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm ;;
*)
    echo "usage: $0 [arm64|armhf]" >&2
    exit 2
    ;;
esac
construction="$racine/build-$architecture"

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)

installe() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

echo "== $architecture: cross compiler, multiarch libraries and qemu-user"
"$racine/scripts/preparer.sh" --tests
a_jour=0
if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    "${sudo[@]}" dpkg --add-architecture "$architecture"
    a_jour=1
fi
# Debian 12's qemu 7.2 refuses clone(CLONE_PIDFD), by which QProcess starts a program:
# tst_programme never gets its X server under it. The backport runs the whole suite.
if ! grep -rqs '^[^#]*bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    "${sudo[@]}" tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null <<'FIN'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
FIN
    a_jour=1
fi
croises=(crossbuild-essential-"$architecture")
for p in qtbase5-dev libqt5serialport5-dev libx11-dev libxtst-dev; do
    croises+=("$p:$architecture")
done
manquants=()
for p in "${croises[@]}"; do
    installe "$p" || manquants+=("$p")
done
version_qemu=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
if [[ -z "$version_qemu" ]] || dpkg --compare-versions "$version_qemu" lt 1:10; then
    manquants+=(qemu-user/bookworm-backports qemu-user-binfmt/bookworm-backports)
fi
if ((${#manquants[@]})); then
    echo "installing: ${manquants[*]}"
    if ((a_jour)) || ! installe "${croises[0]}"; then
        "${apt[@]}" update -qq
    fi
    "${apt[@]}" install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
fi

# The tests that start the console or the simulator hand an ARM program to the kernel: it
# runs it through qemu only once binfmt_misc knows the format. No systemd-binfmt in a
# container, so the registration is made here.
binfmt=/proc/sys/fs/binfmt_misc
if [[ ! -e "$binfmt/register" ]]; then
    "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [[ ! -e "$binfmt/$qemu" ]]; then
    "${sudo[@]}" sh -c "cat /usr/lib/binfmt.d/$qemu.conf > $binfmt/register"
fi
grep -qx enabled "$binfmt/$qemu" || {
    echo "FAILED: binfmt_misc does not run $architecture programs through $qemu" >&2
    exit 1
}

echo "== $architecture: cross build"
cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/$triplet.cmake" >/dev/null
cmake --build "$construction" --parallel "$jobs"

echo "== $architecture: the whole suite under $qemu"
ctest --test-dir "$construction" --output-on-failure

echo "== $architecture: Debian package"
LANTERNO_TST_PROGRAMME="$construction/tests/tst_programme" \
    "$racine/scripts/verifier-paquet.sh" "$architecture"

echo "== $architecture: all tests passed"
