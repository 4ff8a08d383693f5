#!/usr/bin/env bash
# Installs what is missing, builds lanterno with its tests and runs every test headless:
#   1. the format check of the sources (clang-format);
#   2. the whole suite (CTest, offscreen);
#   3. the whole suite again under AddressSanitizer, UndefinedBehaviorSanitizer and
#      LeakSanitizer (gcc): any report fails its test;
#   4. the serial link and connection tests under valgrind memcheck (Qt is not instrumented by
#      the sanitizers), with leak checking: a definite leak fails, unless tests/valgrind.supp
#      lists it as belonging to Qt or a system library;
#   5. a bounded fuzzing run of the receive path (scripts/fuzz.sh, clang and libFuzzer);
#   6. the Debian package: built by dpkg-buildpackage, lintian-clean, hardened, reproducible,
#      inspected, validated, unpacked and started (scripts/verifier-paquet.sh);
#   7. arm64: the whole tree cross-built, the whole suite under qemu-user, the arm64 package
#      built and checked (scripts/tester-pi.sh arm64; armhf is scripts/tester-pi.sh armhf).
# Exits non-zero on the first failure.
set -euo pipefail

racine=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

"$racine/scripts/preparer.sh" --tests

echo "== clang-format"
cd "$racine"
dossiers=(src tests)
[[ -d tools ]] && dossiers+=(tools)
[[ -d fuzz ]] && dossiers+=(fuzz)
mapfile -t sources < <(find "${dossiers[@]}" -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${sources[@]}"

echo "== tests"
cmake -S "$racine" -B "$racine/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$racine/build-tests" --parallel "$jobs"
ctest --test-dir "$racine/build-tests" --output-on-failure

echo "== tests under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
cmake -S "$racine" -B "$racine/build-asan" -DCMAKE_BUILD_TYPE=Debug -DLANTERNO_SANITIZE=ON >/dev/null
cmake --build "$racine/build-asan" --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$racine/tests/lsan.supp":print_suppressions=0 \
    ctest --test-dir "$racine/build-asan" --output-on-failure

echo "== serial link and connection tests under valgrind"
for t in tst_lien tst_connexion; do
    valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
        --suppressions="$racine/tests/valgrind.supp" "$racine/build-tests/tests/$t"
done

echo "== bounded fuzzing of the receive path"
"$racine/scripts/fuzz.sh"

echo "== Debian package"
LANTERNO_TST_PROGRAMME="$racine/build-tests/tests/tst_programme" "$racine/scripts/verifier-paquet.sh"

echo "== arm64 under emulation"
"$racine/scripts/tester-pi.sh" arm64

echo "== all tests passed"
