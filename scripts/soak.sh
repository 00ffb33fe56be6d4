#!/usr/bin/env bash
# Soak test: the client (headless, signed in, settings of its own) against two simulated
# terminals and the development service for MINUTES (default 30), while the service and one
# terminal are cut off and restored at random. The terminal comes back with a few punches made
# while it was away (dated then), as a real one would. The gate takes one session at a time and
# holds a punch with a garbage date (2063), as some terminals do. Passes when, at the end, the service holds
# exactly the day summaries of every punch the terminals hold and the client's memory did not grow.
#
#   bash scripts/soak.sh [MINUTES]
#
# Addresses: 127.0.70.1 (service, plain http), 127.0.70.2 and 127.0.70.3 (terminals, port 4370).
# Uses build/bin, or $ZORVIK_BIN_DIR when set (then nothing is built). SOAK_SEED fixes the chaos.
set -euo pipefail
# The whole script is read before it runs: one that is edited meanwhile goes on unchanged.
{
cd "$(dirname "$0")/.."
source scripts/lib/processes.sh

minutes=${1:-30}
[[ $minutes =~ ^[1-9][0-9]*$ ]] || { echo "usage: bash scripts/soak.sh [MINUTES]" >&2; exit 2; }
if [ -n "${ZORVIK_BIN_DIR:-}" ]; then
  bin=$ZORVIK_BIN_DIR
else
  build_output=$(bash scripts/build.sh 2>&1) || { echo "$build_output" >&2; exit 1; }
  bin=build/bin
fi
RANDOM=${SOAK_SEED:-$$}

work=$(mktemp -d -t zorvik-soak.XXXXXX)
# The punch journal and event log of this run, never those of the user running it: a journal
# from an earlier run holds these punches as delivered already, and they would not go up again.
export XDG_DATA_HOME=$work/data
finish() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  stop_all_processes
  rm -rf "$work"
  exit "$status"
}
run_finish_on_exit finish "$work"

log() { echo "[$(date +%H:%M:%S)] $*"; }

comm_key=90210
ips="127.0.70.2=127.0.70.3"
db=$work/days.db
python3 scripts/lib/soak_punches.py "$work/gate.csv" "$work/office.csv"
# A punch with a garbage date, as some terminals store one: it is sent as it is and holds back
# none of the later punches.
echo "7,2063-11-30 08:00:00" >> "$work/gate.csv"

start_gate() {
  start_process gate "$work/gate.log" "$bin/zorvik-termsim" --listen 127.0.70.2 --port 4370 \
    --name "Soak Gate" --serial SOAK-GATE --record-size 40 --single-session --punches "$work/gate.csv"
  wait_for_listening gate "$work/gate.log" >/dev/null
}
start_office() {
  start_process office "$work/office.log" "$bin/zorvik-termsim" --listen 127.0.70.3 --port 4370 \
    --name "Soak Office" --serial SOAK-OFFICE --record-size 16 --comm-key "$comm_key" --punches "$work/office.csv"
  wait_for_listening office "$work/office.log" >/dev/null
}
service_port=0
start_service() {
  start_process service "$work/service.log" "$bin/zorvik-devservice" --listen 127.0.70.1 --port "$service_port" \
    --http --db "$db"
  base_url=$(wait_for_listening service "$work/service.log")
  service_port=${base_url##*:}
  service_port=${service_port%/}
}
start_gate
start_office
start_service
"$bin/zorvik-seed-settings" --config-dir "$work/config" --base-url "$base_url" --ips "$ips" \
  --comm-key "$comm_key" --user '{"id": 70, "name": "Soak Operator"}' \
  --ins '{"id": 70, "service_name": "Soak School"}' >/dev/null
start_process client "$work/client.log" env XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$bin/zorvik"
client_pid=${started_pids[client]}
log "soak for $minutes min: $(cat "$work/gate.csv" "$work/office.csv" | wc -l) punches, service $base_url, client pid $client_pid"

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$client_pid/status" 2>/dev/null || echo 0; }
stored_matches() {
  python3 scripts/lib/day_summaries.py expected "$work/gate.csv" "$work/office.csv" >"$work/expected.jsonl"
  "$bin/zorvik-devservice" --db "$db" --dump >"$work/stored.jsonl"
  python3 scripts/lib/day_summaries.py compare "$work/expected.jsonl" "$work/stored.jsonl"
}

# Cut-offs start once a first upload has reached the service.
for ((i = 0; i < 90; i++)); do
  sleep 1
  if [ -s "$db" ] && [ -n "$("$bin/zorvik-devservice" --db "$db" --dump | head -n1)" ]; then break; fi
done
log "first upload stored after ${i}s"

declare -A up=([service]=1 [office]=1) next_change=()
now=$SECONDS
next_change[service]=$((now + 10 + RANDOM % 60))
next_change[office]=$((now + 10 + RANDOM % 60))
cuts=0
added=0
office_cut_at=0
# add_punches_made_since EPOCH: appends 1 to 3 punches of users 21..40, dated between EPOCH and now,
# to the office terminal's file.
add_punches_made_since() {
  local from=$1 span count k
  span=$(($(date +%s) - from))
  ((span > 0)) || span=1
  count=$((1 + RANDOM % 3))
  for ((k = 0; k < count; k++)); do
    echo "$((21 + RANDOM % 20)),$(date -d "@$((from + RANDOM % span))" '+%Y-%m-%d %H:%M:%S')" >>"$work/office.csv"
  done
  added=$((added + count))
}
rss=()
ends_at=$((SECONDS + minutes * 60))
next_sample=$SECONDS
while ((SECONDS < ends_at)); do
  is_running "$client_pid" || { log "the client ended"; cat "$work/client.log"; exit 1; }
  if ((SECONDS >= next_sample)); then
    rss+=("$(rss_kb)")
    log "client VmRSS ${rss[-1]} kB"
    next_sample=$((next_sample + 60))
  fi
  for target in service office; do
    ((SECONDS >= next_change[$target])) || continue
    if ((up[$target])); then
      stop_process "$target"
      up[$target]=0
      [ "$target" = office ] && office_cut_at=$(date +%s)
      cuts=$((cuts + 1))
      next_change[$target]=$((SECONDS + 20 + RANDOM % 130))
      log "cut off $target"
    else
      [ "$target" = office ] && add_punches_made_since "$office_cut_at"
      "start_$target"
      up[$target]=1
      next_change[$target]=$((SECONDS + 30 + RANDOM % 150))
      log "restored $target"
    fi
  done
  sleep 1
done
for target in service office; do
  if ((up[$target] == 0)); then
    [ "$target" = office ] && add_punches_made_since "$office_cut_at"
    "start_$target"
    log "restored $target for the end"
  fi
done

log "waiting for the client to deliver what it still owes"
delivered=1
for ((i = 0; i < 200; i++)); do
  if stored_matches >"$work/compare.txt"; then delivered=0; break; fi
  is_running "$client_pid" || break
  sleep 1
done
rss+=("$(rss_kb)")
cat "$work/compare.txt"

# Memory: the figure at minute 5 (or half-time in shorter runs) against the highest one after it.
base_index=$((minutes / 2 < 5 ? minutes / 2 : 5))
base=${rss[$base_index]}
max=0
for ((k = base_index; k < ${#rss[@]}; k++)); do
  if ((rss[k] > max)); then max=${rss[k]}; fi
done
growth=$(((max - base) * 100 / base))
echo "soak: $minutes min, $cuts cut-offs, $added punches made while the terminal was away, client VmRSS first ${rss[0]} kB, at minute $base_index $base kB," \
  "last ${rss[-1]} kB, max ${max} kB (growth after minute $base_index: ${growth}%)"
status=0
if [ "$delivered" -ne 0 ]; then echo "soak: FAILED: the service does not hold every punch's day"; status=1; fi
if ((growth > 20)); then echo "soak: FAILED: the client's memory grew by ${growth}%"; status=1; fi
is_running "$client_pid" || { echo "soak: FAILED: the client ended"; status=1; }
[ "$status" -eq 0 ] && echo "soak: PASSED"
exit "$status"
}
