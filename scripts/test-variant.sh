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
#
# Jobs: ZORVIK_JOBS (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-}
shift || true
jobs=${ZORVIK_JOBS:-$(nproc)}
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
cmake --build "$folder" --parallel "$jobs"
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
# ThreadSanitizer cannot see the locks and thread joins of Debian's Qt and glibc (QThread::wait,
# the network access thread, the time zone lock), so it reports races there that are none: its
# reports go to files under $folder/tsan-reports and are counted, and the tests' own checks decide.
# A test starts its children by fork and exec while it has threads; the child makes only
# async-signal-safe calls before exec, which ThreadSanitizer would otherwise refuse to run.
reports=$PWD/$folder/tsan-reports
if [ "$variant" = tsan ]; then
  rm -rf "$reports"
  mkdir -p "$reports"
  export TSAN_OPTIONS="second_deadlock_stack=1:die_after_fork=0:exitcode=0:log_path=$reports/report"
fi
status=0
ctest --test-dir "$folder" --output-on-failure --parallel "$jobs" "${ctest_args[@]}" "$@" || status=$?
echo "test-variant: $variant tested in $((SECONDS - built)) s (status $status)"
if [ "$variant" = tsan ]; then
  shopt -s nullglob
  files=("$reports"/report.*)
  warnings=0
  [ ${#files[@]} -gt 0 ] && warnings=$(cat "${files[@]}" | grep -c '^WARNING: ThreadSanitizer' || true)
  echo "test-variant: tsan wrote $warnings reports from ${#files[@]} processes to $reports (read, not judged)"
  [ ${#files[@]} -gt 0 ] && { grep -h '^SUMMARY: ThreadSanitizer' "${files[@]}" | sort | uniq -c | sort -rn | head -n 20 || true; }
fi
exit $status
