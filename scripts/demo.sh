#!/usr/bin/env bash
# The client against two simulated terminals and the development service, all on loopback.
#
#   bash scripts/demo.sh           # opens the login window; sign in with the values printed
#   bash scripts/demo.sh --check   # headless, already signed in; exits 0 once the service holds
#                                  # the day summaries of every punch the terminals hold
#
# Terminals listen on 127.0.0.2 and 127.0.0.3 (port 4370), the service on 127.0.0.1 over plain
# http. Everything lives in a temporary directory that is removed at the end, and every process
# started here is stopped by its pid when the client ends, on Ctrl-C and on SIGTERM.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/processes.sh

usage() { sed -n '4,6p' "$0" | sed 's/^#  \{0,1\}//'; }

check=no
case "${1:-}" in
  "") ;;
  --check) check=yes ;;
  -h | --help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac

if [ "$check" = no ] && ! has_display; then
  cat >&2 <<'EOF'
demo: no display here ($DISPLAY and $WAYLAND_DISPLAY are not set), so the client cannot open
its window. Run it under a virtual X server:
    xvfb-run -a bash scripts/demo.sh
or without any window (the client runs, nothing is shown; stop it with Ctrl-C):
    QT_QPA_PLATFORM=offscreen bash scripts/demo.sh
or headless from start to end, with a verdict:
    bash scripts/demo.sh --check
EOF
  exit 1
fi

bash scripts/install-deps.sh
build_output=$(bash scripts/build.sh 2>&1) || { echo "$build_output" >&2; exit 1; }
bin=build/bin

work=$(mktemp -d -t zorvik-demo.XXXXXX)
# The punch journal and event log of this run, never those of the user running it: a journal
# from an earlier run holds these punches as delivered already, and they would not go up again.
export XDG_DATA_HOME=$work/data
db=$work/days.db
finish() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  stop_all_processes
  if [ -s "$db" ]; then
    echo
    echo "The service stored $("$bin/zorvik-devservice" --db "$db" --dump | wc -l) day summaries in $db;"
    echo "first lines of: $bin/zorvik-devservice --db $db --dump"
    "$bin/zorvik-devservice" --db "$db" --dump | head -n 5 | sed 's/^/  /'
  fi
  rm -rf "$work"
  echo "demo: stopped everything and removed $work"
  exit "$status"
}
run_finish_on_exit finish "$work"

comm_key=4711
domain=demo.school
mobile=01700000001
password=demo-$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
ips="127.0.0.2=127.0.0.3"

# Four weeks of punches: 30 users punching 4 times a day on the gate (40-byte records), 24 users
# punching twice a day at the office (8-byte records, behind a communication key).
start_process gate "$work/gate.log" "$bin/zorvik-termsim" --listen 127.0.0.2 --port 4370 \
  --name "Main Gate" --serial DEMO-GATE-0001 --record-size 40 --generate 30,28,4,11
start_process office "$work/office.log" "$bin/zorvik-termsim" --listen 127.0.0.3 --port 4370 \
  --name "Office" --serial DEMO-OFFICE-0002 --record-size 8 --comm-key "$comm_key" --generate 24,28,2,12
start_process service "$work/service.log" "$bin/zorvik-devservice" --listen 127.0.0.1 --port 0 --http \
  --db "$db" --mobile "$mobile" --password "$password" --domain "$domain" \
  --name "Demo Operator" --service-name "Demo School"
wait_for_listening gate "$work/gate.log" >/dev/null
wait_for_listening office "$work/office.log" >/dev/null
base_url=$(wait_for_listening service "$work/service.log")

# A third terminal pushes instead of being read: 12 users punching twice a day for two weeks, sent
# to the client's push receiver (turned on, with this terminal's serial accepted, by the seed).
push_serial=DEMO-PUSH-0003
push_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 - "$work/push.csv" <<'PUNCHES'
import datetime, sys
with open(sys.argv[1], "w", encoding="utf-8") as out:
    for day in range(14):
        date = datetime.date(2024, 1, 1) + datetime.timedelta(days=day)
        for user in range(12):
            for hour, minute in ((8, user), (17, 30 + user)):
                out.write(f"{9001 + user},{date} {hour:02d}:{minute:02d}:00\n")
PUNCHES

seed=("$bin/zorvik-seed-settings" --config-dir "$work/config" --base-url "$base_url" --ips "$ips"
  --comm-key "$comm_key" --push-port "$push_port" --push-serials "$push_serial")
[ "$check" = yes ] && seed+=(--user '{"id": 1, "name": "Demo Operator"}'
  --ins '{"id": 1, "service_name": "Demo School"}')
"${seed[@]}" >"$work/seed.log"

echo "Terminals: 127.0.0.2:4370 (Main Gate, 40-byte records), 127.0.0.3:4370 (Office, 8-byte records, comm key $comm_key)"
echo "Pushing:   $push_serial to the client's push receiver on 127.0.0.1:$push_port (12 users, 2 weeks, 2 punches a day)"
echo "Service:   $base_url  (settings of this run: $(head -n1 "$work/seed.log"))"
start_pusher() {
  start_process pusher "$work/pusher.log" "$bin/zorvik-termsim" --push-to "127.0.0.1:$push_port" \
    --serial "$push_serial" --punches "$work/push.csv"
}

if [ "$check" = no ]; then
  cat <<EOF

Sign in with:
  Service domain: $domain
  Mobile number:  $mobile
  Password:       $password
  Device IPs:     $ips

Press Ctrl-C to end the demo, or quit the client: close its window, or where the desktop has a
system tray (closing then only hides the dashboard), choose Quit in the tray icon's menu.
EOF
  XDG_CONFIG_HOME=$work/config "$bin/zorvik" &
  started_pids[client]=$!
  start_pusher
  wait "${started_pids[client]}" || true
  unset "started_pids[client]"
  exit 0
fi

# --check: the client signed in and headless; its first push starts when the dashboard opens.
expected=$work/expected.txt
XDG_CONFIG_HOME=$work/config "$bin/zorvik-probe" punches "$ips" --comm-key "$comm_key" >"$work/punches.jsonl"
python3 scripts/lib/day_summaries.py expected "$work/punches.jsonl" "$work/push.csv" >"$expected"
start_process client "$work/client.log" env XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$bin/zorvik"
start_pusher

verdict=1
waited_from=$SECONDS
for ((i = 0; i < 60; i++)); do
  sleep 1
  "$bin/zorvik-devservice" --db "$db" --dump >"$work/stored.jsonl"
  if python3 scripts/lib/day_summaries.py compare "$expected" "$work/stored.jsonl" >"$work/compare.txt"; then
    verdict=0
    break
  fi
  is_running "${started_pids[client]}" || break
done
echo "Punches on the terminals: $(wc -l <"$work/punches.jsonl") read, $(wc -l <"$work/push.csv") pushed; expected day summaries: $(wc -l <"$expected")"
echo "Stored by the service after $((SECONDS - waited_from))s: $(wc -l <"$work/stored.jsonl")"
cat "$work/compare.txt"
if [ "$verdict" = 0 ]; then
  echo "demo --check: PASSED"
else
  is_running "${started_pids[client]}" || { echo "the client ended early:"; sed 's/^/  /' "$work/client.log"; }
  echo "demo --check: FAILED"
fi
exit "$verdict"
