#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang++-14 into build-fuzz and runs each for a
# share of SECONDS (default 60 in total). Exits non-zero when a target crashes.
set -eu
cd "$(dirname "$0")/.."
total=${1:-60}
targets="fuzz_frames fuzz_records fuzz_session fuzz_json fuzz_address fuzz_push_lines"
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"
share=$(( total / $(echo $targets | wc -w) ))
[ "$share" -ge 1 ] || share=1
status=0
for target in $targets; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus" build-fuzz/artifacts
  log=build-fuzz/$target.log
  echo "== $target for ${share}s (log: $log)"
  if build-fuzz/$target -max_total_time="$share" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/artifacts/$target- -print_final_stats=1 "$corpus" "fuzz/corpus/$target" \
      >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    tail -n 40 "$log" >&2
    echo "!! $target failed; reproducer in build-fuzz/artifacts/" >&2
    status=1
  fi
done
exit $status
