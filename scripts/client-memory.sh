#!/bin/bash
# The real client's first cycle on ten simulated terminals of 100,000 punches each (100 users,
# 250 days, 4 punches a day): prints how long until every terminal's punches were journaled and
# every day record was accepted, the client's peak resident memory (VmHWM, its GUI included, on
# the offscreen platform) by the end of its first cycle and in all, and the upload batches' sizes
# from its event log.
#
#   bash scripts/client-memory.sh [--full-speed] [BUILD_DIR]
#
# Default pace: a terminal's (1,000 records/s, 20 ms after each frame), about nine minutes;
# --full-speed: the log as fast as loopback goes, under a minute. The simulators listen on
# 127.0.0.11-20 and the development service on 127.0.0.1, inside a network namespace of the
# script's own where the machine allows one; everything is started here and stopped by its pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

if [ -z "${ZORVIK_IN_OWN_NETNS:-}" ]; then
  export ZORVIK_IN_OWN_NETNS=1
  exec sh "$root/tests/support/in-own-netns.sh" bash "$0" "$@"
fi

pace=()
if [ "${1:-}" = --full-speed ]; then
  pace=(--full-speed)
  shift
fi
bin=${1:-$root/build}/bin
for program in zorvik zorvik-termsim zorvik-devservice zorvik-seed-settings zorvik-quit; do
  [ -x "$bin/$program" ] || { echo "client-memory: $bin/$program is missing: build first" >&2; exit 2; }
done

work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
finish() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

addresses=""
for i in $(seq 11 20); do
  "$bin/zorvik-termsim" --listen "127.0.0.$i" --port 4370 --serial "SIM-$i" --generate "100,250,4,$i" \
    "${pace[@]}" >"$work/terminal-$i.log" 2>&1 &
  pids+=($!)
  addresses="$addresses${addresses:+=}127.0.0.$i"
done
"$bin/zorvik-devservice" --listen 127.0.0.1 --port 0 --http --db "$work/days.db" --mobile 1 --password p \
  --domain d >"$work/service.log" 2>&1 &
pids+=($!)
url=""
for _ in $(seq 1 100); do
  url=$(grep -o 'http://[^ ]*' "$work/service.log" | head -1 || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "client-memory: the development service did not start" >&2; exit 1; }
"$bin/zorvik-seed-settings" --config-dir "$XDG_CONFIG_HOME" --base-url "$url" --ips "$addresses" \
  --user '{"id":1}' --ins '{"id":1}' >/dev/null

log=$XDG_DATA_HOME/Company/Veltrane/zorvik.log
started=$SECONDS
"$bin/zorvik" >"$work/client.log" 2>&1 &
client=$!
pids+=("$client")
journaled=0
# Every terminal journaled, then a cycle that found nothing left to upload: every punch delivered.
while [ $((SECONDS - started)) -lt 1800 ]; do
  sleep 1
  kill -0 "$client" 2>/dev/null || { echo "client-memory: the client ended early" >&2; exit 1; }
  if [ -z "${first_cycle:-}" ] && grep -q 'Push cycle: ' "$log" 2>/dev/null; then
    first_cycle=$((SECONDS - started))
    first_peak=$(grep VmHWM "/proc/$client/status" | tr -s ' \t' ' ')
  fi
  journaled=$(grep -c 'new punches journaled' "$log" 2>/dev/null || true)
  if [ "${journaled:-0}" -ge 10 ]; then
    [ -n "${all_read:-}" ] || all_read=$((SECONDS - started))
    last_line=$(grep -n 'new punches journaled' "$log" | tail -1 | cut -d: -f1)
    tail -n +"$last_line" "$log" | grep -q 'Push cycle: NO NEW DATA' && break
  fi
done
peak=$(grep VmHWM "/proc/$client/status" | tr -s ' \t' ' ')
echo "client-memory: pace ${pace[*]:-terminal}; every terminal journaled after ${all_read:-?} s;" \
  "a cycle found nothing left to upload after $((SECONDS - started)) s"
echo "client-memory: the first cycle ended after ${first_cycle:-?} s, peak by then ${first_peak:-?}"
echo "client-memory: peak $peak"
echo "client-memory: batches accepted: $(grep -c 'Batch .* accepted' "$log" || true)," \
  "largest body $(grep -o 'records ([0-9]* bytes)' "$log" | tr -dc '0-9\n' | sort -n | tail -1) bytes"
"$bin/zorvik-quit" --wait 30 >/dev/null 2>&1 || true
