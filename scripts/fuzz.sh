#!/usr/bin/env bash
# Le fuzzing du chemin de réception (rassemblement des lignes du lien et traitement des réponses
# par la fenêtre) avec libFuzzer :
#   scripts/fuzz.sh            # 90 secondes, comme la CI
#   scripts/fuzz.sh 3600       # une heure
#   scripts/fuzz.sh 600 -seed=1   # la suite va telle quelle à libFuzzer
# Construit build-fuzz avec clang (ASan + UBSan + libFuzzer), part des graines versionnées de
# fuzz/corpus, fait grandir son propre corpus dans build-fuzz/corpus (jamais versionné) et écrit
# tout le journal dans build-fuzz/fuzz.log. Échoue sur tout plantage, rapport d'un sanitizer,
# fuite, dépassement de temps ou de mémoire ; l'entrée en cause reste dans build-fuzz/artefacts/.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

racine=$lanterno_racine
duree=${1:-90}
shift || true
construction="$racine/build-fuzz"
sans_ecran

"$racine/scripts/preparer.sh" --tests

echo "== fuzz build (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DLANTERNO_FUZZ=ON -DLANTERNO_TESTS=OFF >/dev/null
cmake --build "$construction" --parallel "$lanterno_jobs" --target lanterno-fuzz

mkdir -p "$construction/corpus" "$construction/artefacts"
journal="$construction/fuzz.log"
echo "== fuzzing the receive path for $duree s (log: $journal)"
set +e
# Les fuites des bibliothèques sont listées dans tests/lsan.supp. La quarantaine des blocs
# libérés d'ASan reste petite, pour que la limite de mémoire mesure la console et non le
# sanitizer ; malloc_limit la suit.
ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$racine/tests/lsan.supp":print_suppressions=0 \
    "$construction/fuzz/lanterno-fuzz" \
    -max_total_time="$duree" -timeout=10 -rss_limit_mb=1024 -max_len=8192 \
    -dict="$racine/fuzz/reponses.dict" -artifact_prefix="$construction/artefacts/" \
    -print_final_stats=1 "$@" \
    "$construction/corpus" "$racine/fuzz/corpus" >"$journal" 2>&1
etat=$?
set -e

# Les chiffres : la dernière ligne d'état de libFuzzer et ses statistiques finales.
grep -E '^#[0-9]+' "$journal" | grep -Ev 'NEW|REDUCE' | tail -n 5 || true
grep -E '^stat::' "$journal" || true
if ((etat != 0)); then
    echo "== fuzzing FAILED (exit status $etat); end of the log:"
    tail -n 60 "$journal"
    ls -l "$construction/artefacts/"
    exit "$etat"
fi
echo "== fuzzing clean: no crash, leak, timeout or out-of-memory in $duree s"
