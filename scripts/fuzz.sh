#!/usr/bin/env bash
# Fuzzes the receive path (serial link gathering and the window's reply handling) with libFuzzer:
#   scripts/fuzz.sh            # 90 seconds, as the CI runs it
#   scripts/fuzz.sh 3600       # one hour
#   scripts/fuzz.sh 600 -seed=1   # further arguments go to libFuzzer unchanged
# Builds build-fuzz with clang (ASan + UBSan + libFuzzer), starts from the committed seeds in
# fuzz/corpus, grows its own corpus in build-fuzz/corpus (never committed) and writes the whole
# log to build-fuzz/fuzz.log. Fails on any crash, sanitizer report, leak, timeout or memory
# beyond the limit; the input that caused it is left in build-fuzz/artefacts/.
set -euo pipefail

racine=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
duree=${1:-90}
shift || true
construction="$racine/build-fuzz"
export QT_QPA_PLATFORM=offscreen

echo "== fuzz build (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DLANTERNO_FUZZ=ON -DLANTERNO_TESTS=OFF >/dev/null
cmake --build "$construction" --parallel "$(nproc)" --target lanterno-fuzz

mkdir -p "$construction/corpus" "$construction/artefacts"
journal="$construction/fuzz.log"
echo "== fuzzing the receive path for $duree s (log: $journal)"
set +e
# Library leaks are listed in tests/lsan.supp. ASan's quarantine of freed blocks is kept small
# so that the memory limit measures the console, not the sanitizer; malloc_limit follows it.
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

# Figures: the last status line of libFuzzer and its final statistics.
grep -E '^#[0-9]+' "$journal" | grep -Ev 'NEW|REDUCE' | tail -n 5 || true
grep -E '^stat::' "$journal" || true
if ((etat != 0)); then
    echo "== fuzzing FAILED (exit status $etat); end of the log:"
    tail -n 60 "$journal"
    ls -l "$construction/artefacts/"
    exit "$etat"
fi
echo "== fuzzing clean: no crash, leak, timeout or out-of-memory in $duree s"
