#!/usr/bin/env bash
# Vérifie, dans un Debian 12 tout neuf, que les commandes qui défont les changements de la
# commande de test rendent la machine telle qu'avant : liste des paquets (et leurs marques
# manuel/automatique), architectures de dpkg, sources d'apt, binfmt_misc.
#   scripts/verifier-defaire.sh      # root ; une vingtaine de minutes, le miroir Debian compris
# Le système neuf est un chroot fait par debootstrap dans build-defaire/racine, avec sudo et un
# compte ordinaire qui peut s'en servir, comme celui d'un technicien. Dedans, ce compte lance deux
# fois la mise en place de la commande de test (scripts/preparer.sh --tests, puis
# scripts/tester-pi.sh arm64 --preparer) : la seconde ne doit annoncer aucun changement. Puis chaque
# « undo » des lignes « machine change: » est lancé, de la dernière à la première, et l'état est
# comparé à celui d'avant.
# binfmt_misc étant celui du noyau, le chroot tourne dans son propre espace de noms d'utilisateurs
# (root y reste root, tous les identifiants à l'identique) : un noyau 6.7 ou plus récent y donne
# un binfmt_misc à lui, et celui de la machine n'est jamais touché.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
dossier="$racine/build-defaire"
systeme="$dossier/racine"

[[ $(id -u) -eq 0 ]] || { echo "error: run as root (debootstrap, chroot)" >&2; exit 1; }
installer debootstrap
mkdir -p "$dossier"
if [[ ! -x "$systeme/usr/bin/sudo" ]]; then
    echo "== debootstrap bookworm into $systeme"
    rm -rf "$systeme"
    debootstrap --include=sudo bookworm "$systeme" http://deb.debian.org/debian \
        >"$dossier/debootstrap.log" 2>&1 || { tail -n 20 "$dossier/debootstrap.log"; exit 1; }
fi
# Un système neuf à chaque passage : une copie du chroot fait une fois.
essai="$dossier/essai"
rm -rf "$essai"
cp -a "$systeme" "$essai"
mkdir -p "$essai/lanterno"
tar -C "$racine" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$essai/lanterno" -xf -
cp /etc/resolv.conf "$essai/etc/resolv.conf"
# Le nom de la machine, que sudo veut trouver, comme l'installateur de Debian l'écrit.
echo "127.0.1.1 $(hostname)" >>"$essai/etc/hosts"
chroot "$essai" useradd -m -s /bin/bash -G sudo technicien
echo 'technicien ALL=(ALL) NOPASSWD: ALL' >"$essai/etc/sudoers.d/technicien"
chmod 440 "$essai/etc/sudoers.d/technicien"

cat >"$essai/essai.sh" <<'FIN'
#!/bin/bash
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin
etat() {
    dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sort
    echo "manual: $(apt-mark showmanual | sort | tr '\n' ' ')"
    echo "architectures: $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ')"
    find /etc/apt/sources.list /etc/apt/sources.list.d -type f -exec sha256sum {} + | sort
    echo "binfmt_misc: $(ls /proc/sys/fs/binfmt_misc 2>/dev/null | tr '\n' ' ')"
    grep binfmt_misc /proc/self/mounts || echo "binfmt_misc not mounted"
}
mise_en_place() {
    runuser -u technicien -- env HOME=/home/technicien bash -c \
        'cd && /lanterno/scripts/preparer.sh --tests && /lanterno/scripts/tester-pi.sh arm64 --preparer'
}
etat >/avant.txt
echo "before: $(grep -c ' ii ' /avant.txt) packages"
mise_en_place 2>&1 | tee /premiere.log
etat >/pendant.txt
echo "after the set-up: $(grep -c ' ii ' /pendant.txt) packages, $(grep '^architectures' /pendant.txt)"
grep binfmt_misc /pendant.txt
echo "== a second set-up"
mise_en_place 2>&1 | tee /seconde.log
if grep '^machine change:' /seconde.log; then
    echo "FAILED: the second set-up announced changes"
    exit 1
fi
echo "== the undo commands, last first"
grep '^machine change:' /premiere.log | sed 's/.*(undo: \(.*\))$/\1/' | tac >/defaire.txt
while IFS= read -r commande; do
    echo "+ sudo sh -c \"${commande:0:200}\""
    runuser -u technicien -- sudo sh -c "$commande" </dev/null >/dev/null
done </defaire.txt
etat >/apres.txt
echo "after the undo: $(grep -c ' ii ' /apres.txt) packages"
if ! diff /avant.txt /apres.txt; then
    echo "FAILED: the machine is not as it was (< before, > after)"
    exit 1
fi
echo "== the undo commands left the machine as it was"
FIN
chmod +x "$essai/essai.sh"

cat >"$dossier/dedans.sh" <<FIN
set -e
mount --make-rprivate /
mount -t proc proc "$essai/proc"
mount --rbind /dev "$essai/dev"
mount --rbind /sys "$essai/sys"
exec chroot "$essai" /essai.sh
FIN
# L'espace de noms d'utilisateurs : l'enfant s'y place, le parent y écrit la table d'identité.
cat >"$dossier/espace.py" <<'FIN'
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
pret, prevenir = os.pipe()
attendre, lancer = os.pipe()
enfant = os.fork()
if enfant == 0:
    if libc.unshare(0x10000000) != 0:  # CLONE_NEWUSER
        sys.exit("unshare: " + os.strerror(ctypes.get_errno()))
    os.write(prevenir, b"x")
    os.read(attendre, 1)
    os.execvp(sys.argv[1], sys.argv[1:])
os.read(pret, 1)
for table in ("uid_map", "gid_map"):
    with open(f"/proc/{enfant}/{table}", "w") as f:
        f.write("0 0 4294967295\n")
os.write(lancer, b"x")
_, statut = os.waitpid(enfant, 0)
sys.exit(os.waitstatus_to_exitcode(statut))
FIN
binfmt_avant=$(ls /proc/sys/fs/binfmt_misc)
debut=$SECONDS
python3 "$dossier/espace.py" unshare --mount --pid --fork bash "$dossier/dedans.sh" 2>&1 \
    | tee "$dossier/essai.log"
etat=${PIPESTATUS[0]}
[[ $(ls /proc/sys/fs/binfmt_misc) == "$binfmt_avant" ]] \
    || { echo "FAILED: this machine's binfmt_misc changed"; exit 1; }
echo "($((SECONDS - debut)) s in the chroot; this machine's binfmt_misc untouched)"
exit "$etat"
