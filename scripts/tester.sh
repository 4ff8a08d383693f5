#!/usr/bin/env bash
# Installe ce qui manque, construit lanterno et ses tests, puis passe tous les tests sans écran :
#   1. le contrôle du format des sources (clang-format) ;
#   2. la suite entière (CTest, offscreen), puis le test des polices de la fenêtre sous trois jeux
#      de polices (scripts/tester-polices.sh), puis la suite entière de nouveau sous un compte
#      ordinaire, sur une copie dans /tmp (scripts/tester-compte.sh ; nobody quand root lance) ;
#   3. la suite entière de nouveau, sous AddressSanitizer, UndefinedBehaviorSanitizer et
#      LeakSanitizer (gcc) : tout rapport fait échouer son test ;
#   4. chaque programme de test sous valgrind memcheck (les sanitizers n'instrumentent pas Qt),
#      fuites comprises : un accès invalide ou une fuite certaine fait échouer, sauf si
#      tests/valgrind.supp l'attribue à Qt ou à une bibliothèque du système ;
#   5. un fuzzing borné du chemin de réception (scripts/fuzz.sh, clang et libFuzzer) ;
#   6. le paquet Debian : construit par dpkg-buildpackage, sans avertissement de lintian, durci,
#      reproductible, inspecté, validé, dépaqueté et démarré (scripts/verifier-paquet.sh) ;
#   7. arm64 : tout l'arbre construit en croisé, la suite entière sous qemu-user, puis de nouveau
#      sous un compte ordinaire, le paquet arm64 construit et contrôlé (scripts/tester-pi.sh
#      arm64 ; pour armhf, scripts/tester-pi.sh armhf).
# Sort en erreur dès le premier échec. Root (ou sudo) ne sert qu'à apt-get, à l'architecture
# arm64 et à sa source, à binfmt_misc et au paquet installé le temps d'autopkgtest : chaque
# changement de la machine est annoncé juste avant, sur une ligne « machine change: », avec le
# moyen de le défaire.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
jobs=$lanterno_jobs
# Chaque changement de la machine, compté pour le bilan de la fin (une seconde passe n'en fait
# aucun et le dit).
LANTERNO_CHANGEMENTS=$(mktemp)
export LANTERNO_CHANGEMENTS
trap 'bilan_changements; rm -f "$LANTERNO_CHANGEMENTS"' EXIT
# Les programmes de test que valgrind lance hors de ctest.
sans_ecran

"$racine/scripts/preparer.sh" --tests

echo "== clang-format"
cd "$racine"
dossiers=(src tests)
[[ -d tools ]] && dossiers+=(tools)
[[ -d fuzz ]] && dossiers+=(fuzz)
[[ -d bench ]] && dossiers+=(bench)
mapfile -t sources < <(find "${dossiers[@]}" -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${sources[@]}"

echo "== tests"
cmake -S "$racine" -B "$racine/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$racine/build-tests" --parallel "$jobs"
ctest --test-dir "$racine/build-tests" --output-on-failure

echo "== small-screen and desktop tests at QT_FONT_DPI=120"
QT_FONT_DPI=120 ctest --test-dir "$racine/build-tests" --output-on-failure -R '^tst_(ecran|bureau|wayland)$'

echo "== the window's font test under three font sets"
"$racine/scripts/tester-polices.sh" "$racine/build-tests/tests/tst_fenetre"

echo "== tests as an unprivileged account"
if [[ $(id -u) -eq 0 ]]; then
    LANTERNO_JOBS=$jobs "$racine/scripts/tester-compte.sh"
else
    echo "the suite above ran as $(id -un) (uid $(id -u)), an unprivileged account"
fi

echo "== tests under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
cmake -S "$racine" -B "$racine/build-asan" -DCMAKE_BUILD_TYPE=Debug -DLANTERNO_SANITIZE=ON >/dev/null
cmake --build "$racine/build-asan" --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$racine/tests/lsan.supp":print_suppressions=0 \
    ctest --test-dir "$racine/build-asan" --output-on-failure

echo "== every test program under valgrind"
# Autant de programmes à la fois que de cœurs ; la sortie de chacun va dans son propre journal,
# montré en entier s'il échoue. Le JIT de PCRE2 écrit du code que memcheck ne sait pas suivre
# (faux rapports dans QRegularExpression) : sous valgrind, c'est l'interpréteur qui tourne.
journaux="$racine/build-tests/valgrind"
rm -rf "$journaux"
mkdir -p "$journaux"
mapfile -t programmes < <(ctest --test-dir "$racine/build-tests" -N | sed -n 's/^ *Test *#[0-9]*: //p')
debut=$SECONDS
if ! printf '%s\n' "${programmes[@]}" | QT_ENABLE_REGEXP_JIT=0 xargs -P "$jobs" -I '{}' \
    sh -c 'valgrind --quiet --error-exitcode=1 --leak-check=full \
        --errors-for-leak-kinds=definite --suppressions="$1" "$2/{}" >"$3/{}.log" 2>&1 ||
        { echo "{} FAILED under valgrind:"; cat "$3/{}.log"; exit 1; }' \
    valgrind "$racine/tests/valgrind.supp" "$racine/build-tests/tests" "$journaux"; then
    exit 1
fi
echo "${#programmes[@]} test programs clean under valgrind in $((SECONDS - debut)) s"

echo "== bounded fuzzing of the receive path"
"$racine/scripts/fuzz.sh"

echo "== Debian package"
LANTERNO_TST_PROGRAMME="$racine/build-tests/tests/tst_programme" "$racine/scripts/verifier-paquet.sh"

echo "== arm64 under emulation"
"$racine/scripts/tester-pi.sh" arm64

echo "== all tests passed"
