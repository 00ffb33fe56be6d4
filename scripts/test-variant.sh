#!/usr/bin/env bash
# The builds CI makes beside the one scripts/test.sh tests, each in a folder of its own, warnings
# as errors, benchmarks left out. Prints how long each took.
#
#   bash scripts/test-variant.sh release|asserts|asan|tsan [CTEST_ARGUMENT...]
#
#   release  builds the Release configuration (-O3), as a packager or a user would
#   asserts  the suite with Q_ASSERT and assert kept in an optimised build (build-asserts)
#   asan     the suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)
#   tsan     the core and platform tests (no window, no desktop) under ThreadSanitizer
#            (build-tsan); Debian's Qt is not built with it, so its reports are read, not judged
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-}
shift || true
common=(-G Ninja -DZORVIK_WERROR=ON -DZORVIK_BUILD_BENCH=OFF)
ctest_args=(--label-exclude 'soak|package')
case $variant in
  release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
  asserts) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVIK_FORCE_ASSERTS=ON) ;;
  asan) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DZORVIK_SANITIZE=address,undefined") ;;
  tsan)
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVIK_SANITIZE=thread)
    ctest_args=(--label-exclude 'soak|package|gui|desktop|independent')
    ;;
  *)
    sed -n '5,12p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
folder=build-$variant
started=$SECONDS
cmake -S . -B "$folder" "${common[@]}" "${options[@]}" >/dev/null
cmake --build "$folder" --parallel "$(nproc)"
built=$SECONDS
echo "test-variant: $variant built in $((built - started)) s"
[ "$variant" = release ] && exit 0

runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen
# Sanitizer faults stop the test that made them. LeakSanitizer stays off: Qt's and fontconfig's
# caches that live until exit are not leaks of ours.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=second_deadlock_stack=1
status=0
ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" "${ctest_args[@]}" "$@" || status=$?
echo "test-variant: $variant tested in $((SECONDS - built)) s (status $status)"
exit $status
