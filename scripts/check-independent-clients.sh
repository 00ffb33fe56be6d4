#!/usr/bin/env bash
# Reads the simulator's attendance log with three independent protocol clients (npm packages,
# installed by scripts/install-independent-clients.sh outside the repository) and compares the
# count and the first and last record each one gets with the punches the simulator holds. Every
# client reads over TCP, and over UDP where it falls back to UDP when TCP is refused; each at the
# simulator's defaults (a terminal's pace: 20 ms after each frame, a thousand records a second)
# and, for comparison, at full speed with and without the frame gap.
#
#   bash scripts/check-independent-clients.sh [PUNCHES]     # default 2000
#
# Exit status: 0 when every read at the simulator's defaults matched; 1 when one did not; 77 when
# node or the clients are missing (nothing was checked). Reads at full speed are reported, not
# judged: they show what the terminal's pace is for.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/processes.sh
source scripts/lib/independent_clients.sh

punches=${1:-2000}
[[ $punches =~ ^[1-9][0-9]*$ ]] || { sed -n '8p' "$0" | sed 's/^# *//' >&2; exit 2; }
folder=$(independent_clients_folder)
if ! command -v node >/dev/null; then
  echo "check-independent-clients: skipped, node is not installed"
  exit 77
fi
if ! independent_clients_installed "$folder"; then
  echo "check-independent-clients: skipped, the clients are not in $folder (bash scripts/install-independent-clients.sh)"
  exit 77
fi
bin=${ZORVIK_BIN_DIR:-build/bin}
if [ ! -x "$bin/zorvik-termsim" ]; then
  echo "check-independent-clients: no $bin/zorvik-termsim (bash scripts/build.sh)" >&2
  exit 1
fi
driver=tools/termsim/independent

work=$(mktemp -d -t zorvik-clients.XXXXXX)
finish() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  stop_all_processes
  rm -rf "$work"
  exit "$status"
}
run_finish_on_exit finish "$work"

# Numeric user ids (the 16-byte layout that UDP clients expect stores them as numbers), times in
# order over several days, a new user every punch in a cycle of 37.
awk -v n="$punches" 'BEGIN {
  for (i = 0; i < n; i++) {
    s = (i * 37) % 86400
    printf "%d,2024-03-%02d %02d:%02d:%02d\n", 1000 + i % 37, 1 + int(i / 100) % 28, s / 3600, s / 60 % 60, s % 60
  }
}' >"$work/punches.csv"
first=$(head -n1 "$work/punches.csv")
last=$(tail -n1 "$work/punches.csv")
address=127.0.73.2
timeout_ms=5000

# check TRANSPORT LABEL judged|reported CLIENT... -- SIMULATOR_SWITCH...: one simulator, each
# client reads it once; a judged row that differs fails the check.
failed=0
check() {
  local transport=$1 label=$2 judged=$3 clients=() port result row
  shift 3
  while [ "$1" != "--" ]; do clients+=("$1"); shift; done
  shift
  start_process sim "$work/sim.log" "$bin/zorvik-termsim" --listen "$address" --port 0 --punches "$work/punches.csv" "$@"
  port=$(wait_for_listening sim "$work/sim.log")
  port=${port##*:}
  for client in "${clients[@]}"; do
    result=$(timeout 120 node "$driver/read-attendance.js" "$client" "$folder" "$address" "$port" \
      $((20000 + RANDOM % 20000)) "$timeout_ms" 2>>"$work/clients.log" || true)
    if row=$(node "$driver/compare-result.js" "$result" "$punches" "$first" "$last" "$label"); then
      echo "$row"
    else
      echo "$row"
      [ "$judged" = judged ] && failed=1
    fi
  done
  stop_process sim
}

tcp_clients=(node-zklib zklib-js zkteco-js)
# zkteco-js sends nothing on UDP when TCP is refused, so it has no UDP row.
udp_clients=(node-zklib zklib-js)
echo "$punches punches on $address; client, transport, frames, records read, verdict"
export TZ=UTC
# Judged: the simulator's defaults, a terminal's pace. Reported: log data as fast as the link goes,
# with the terminal's 20 ms after each frame and back to back, which clients that take coalesced
# frames for one miss on larger logs.
for transport in tcp udp; do
  if [ "$transport" = tcp ]; then clients=("${tcp_clients[@]}") switches=(); else clients=("${udp_clients[@]}") switches=(--udp --record-size 16); fi
  check "$transport" "terminal pace" judged "${clients[@]}" -- "${switches[@]}"
  check "$transport" "fast, 20 ms" reported "${clients[@]}" -- "${switches[@]}" --full-speed --frame-gap-ms 20
  check "$transport" "back to back" reported "${clients[@]}" -- "${switches[@]}" --full-speed
done
if [ "$failed" = 0 ]; then
  echo "check-independent-clients: every read at the simulator's defaults matched its log"
else
  echo "check-independent-clients: a read at the simulator's defaults differs from its log" >&2
fi
exit "$failed"
