#!/usr/bin/env bash
# Runs the Windows build under wine, on a private Xvfb display, against Linux-side simulators and
# the Linux development service on loopback:
#   1. every test program in build-windows/tests/ (offscreen);
#   2. zorvik-probe.exe devices and punches against two simulated terminals over TCP and one over
#      UDP, output compared with the Linux probe's (line for line; the Windows console ends lines
#      with CR LF); zorvik-termsim.exe over TCP and over UDP, read by the Linux probe, serving
#      what the Linux simulator serves;
#   3. zorvik.exe on a signed-in stored record in the registry, written by
#      zorvik-seed-settings.exe: its dashboard window appears and the service stores the day
#      summaries of every punch on the terminals (as scripts/demo.sh --check);
#   4. a Linux simulator in push mode pushing to zorvik.exe's push listener: its days reach the
#      service too; that client killed, started again, and asked by zorvik-quit.exe to quit: it
#      ends at once;
#   5. a damaged stored record: a message box says why, exit status 1;
#   6. zorvik.exe's version resource, window icon and manifest;
#   7. zorvik-setup.exe /S installs into the prefix (per user, Start-menu entry, uninstaller), the
#      installed client finds its images from another working folder and opens its dashboard; an
#      upgrade and an uninstall with the client running (it is asked to quit first, and started
#      again after the upgrade), a client that does not quit, only the installed files removed,
#      the Run value removed; the client runs with its push receiver on, after the killed one of 4.;
#   8. signing with a throw-away certificate: the programs, the installer and the uninstaller.
# Prints one line per check and closes with "N passed, N failed"; exits 0 only when none failed.
# Builds what is missing (scripts/windows/build.sh, and the Linux simulator, service and probe).
# Wine prefix: ZORVIK_WINEPREFIX (default ~/.cache/zorvik/wineprefix-test); its wineserver is
# ended at the end. Xvfb, the simulators and the service are stopped by their pids.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# In a network namespace of its own where the machine allows one: wine binds a UDP socket meant
# for one loopback address to every address of the port, so its simulators would collide with
# any other program's UDP port 4370 on this machine. Inside, only loopback exists.
if [ -z "${ZORVIK_WINTEST_NETNS:-}" ] && command -v unshare >/dev/null && unshare -r -n true 2>/dev/null; then
  exec unshare -r -n env ZORVIK_WINTEST_NETNS=1 bash "$0" "$@"
fi
if [ -n "${ZORVIK_WINTEST_NETNS:-}" ]; then
  ip link set lo up
  echo "0 0" >/proc/sys/net/ipv4/ping_group_range
  echo "windows/test: in a network namespace of its own (loopback only)"
  # An address that never answers an echo, for the echo check of the test programs.
  if command -v nft >/dev/null && nft -f tests/support/drop.nft; then export ZORVIK_SILENT_ADDRESS=127.0.0.66; fi
fi
source scripts/lib/processes.sh
export ZORVIK_WINEPREFIX=${ZORVIK_WINEPREFIX:-$HOME/.cache/zorvik/wineprefix-test}
source scripts/windows/wine.sh
wineserver=/usr/lib/wine/wineserver
jobs=${ZORVIK_JOBS:-8}

step_started=$SECONDS
step() { printf 'windows/test: %s took %ds\n' "$1" $((SECONDS - step_started)); step_started=$SECONDS; }

# --- What runs here --------------------------------------------------------------------------
[ -f build-windows/zorvik-setup.exe ] || bash scripts/windows/build.sh
linux_tools=(zorvik-termsim zorvik-devservice zorvik-probe)
for tool in "${linux_tools[@]}"; do
  if [ ! -x "build/bin/$tool" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --parallel "$jobs" --target "${linux_tools[@]}"
    break
  fi
done
bin=$root/build/bin
dist=$root/build-windows/dist
step "builds"

work=$(mktemp -d -t zorvik-wintest.XXXXXX)
passed=0
failed=0
finish() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  stop_all_processes
  rm -rf "$work"
  exit "$status"
}
run_finish_on_exit finish "$work"

pass() { passed=$((passed + 1)); echo "PASS  $*"; }
fail() { failed=$((failed + 1)); echo "FAIL  $*"; }
# shows the end of a log under a failure
show() { sed 's/^/      /' "$1" | tail -n "${2:-25}"; }

# --- Display and wine ------------------------------------------------------------------------
exec {display_fd}<> <(:)
start_process xvfb "$work/xvfb.log" Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp
read -r -t 15 -u "$display_fd" display || { echo "windows/test: Xvfb did not start" >&2; show "$work/xvfb.log"; exit 1; }
export DISPLAY=:$display
# Wine's desktop process keeps the display it started with: a wineserver of this prefix left
# from an earlier run would hold another one.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
run_wine cmd /c exit >/dev/null 2>&1 || true  # makes the prefix on first use
"$wineserver" -p 2>/dev/null || true          # stays up between the programs of this run
step "Xvfb :$display and wine ($WINEPREFIX)"

# wine_direct PROGRAM.exe ARGS: started by wine itself, not through cmd, so arguments may hold
# spaces and quotes (the program then gets no QT_* variables).
wine_direct() { "$zorvik_wine" "$@"; }

# --- 1. Test programs ------------------------------------------------------------------------
# The tests of this build (a program left from an earlier build is no test of it).
mapfile -t test_names < <(ctest --test-dir build-windows -N | sed -n 's/^ *Test *#[0-9]*: //p')
for name in "${test_names[@]}"; do
  exe=build-windows/tests/$name.exe
  log=$work/$name.log
  status=0
  QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=170000 ZORVIK_SOURCE_DIR=$root \
    timeout 180 bash -c 'source scripts/windows/wine.sh && run_wine "$1"' _ "$root/$exe" >"$log" 2>&1 ||
    status=$?
  totals=$(grep -E '^Totals:|[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  if [ "$status" = 0 ]; then pass "$name  ${totals}"; else fail "$name (exit $status)  ${totals}"; show "$log"; fi
done
# The system's error texts once more where they are not ASCII and the code page is not UTF-8.
if [ -f build-windows/tests/winsock_error_text.exe ]; then
  status=0
  LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ZORVIK_EXPECT_NON_ASCII=1 QT_QPA_PLATFORM=offscreen \
    timeout 120 bash -c 'source scripts/windows/wine.sh && run_wine "$1"' _ "$root/build-windows/tests/winsock_error_text.exe" \
    >"$work/winsock-ru.log" 2>&1 || status=$?
  if [ "$status" = 0 ]; then
    pass "winsock_error_text in a Russian locale: the system's texts arrive whole, in UTF-8"
  else
    fail "winsock_error_text in a Russian locale (exit $status)"
    show "$work/winsock-ru.log"
  fi
fi
step "test programs"

# --- Simulated terminals and the service -------------------------------------------------------
comm_key=4711
gate=127.0.77.2
office=127.0.77.3
windows_gate=127.0.77.4     # zorvik-termsim.exe, TCP
udp_gate=127.0.77.5         # Linux, UDP only
# zorvik-termsim.exe, UDP only. Wine binds a UDP socket meant for one address to every address of
# the port, so its replies leave from the interface's first address: on loopback 127.0.0.1.
windows_udp_gate=127.0.0.1
ips="$gate=$office"
gate_terminal=(--port 4370 --name "Main Gate" --serial WIN-GATE-0001 --record-size 40 --generate 30,28,4,11)
start_process gate "$work/gate.log" "$bin/zorvik-termsim" --listen "$gate" "${gate_terminal[@]}"
start_process office "$work/office.log" "$bin/zorvik-termsim" --listen "$office" --port 4370 \
  --name "Office" --serial WIN-OFFICE-0002 --record-size 8 --comm-key "$comm_key" --generate 24,28,2,12
db=$work/days.db
start_process service "$work/service.log" "$bin/zorvik-devservice" --listen 127.0.0.1 --port 0 --http \
  --db "$db" --mobile 01700000001 --password "wine-$$" --domain wine.school \
  --name "Wine Operator" --service-name "Wine School"
for sim in gate office; do wait_for_listening "$sim" "$work/$sim.log" >/dev/null; done
base_url=$(wait_for_listening service "$work/service.log")
step "simulators and service"

# --- 2. Probes and simulators on both sides ----------------------------------------------------
# same_lines WHAT EXPECTED ACTUAL: a check that ACTUAL holds EXPECTED's lines, and at least one.
same_lines() {
  local lines
  lines=$(wc -l <"$2")
  if [ "$lines" -gt 0 ] && cmp -s "$2" "$3"; then
    pass "$1: the same $lines lines"
  else
    fail "$1: not the same lines ($lines expected)"
    { diff "$2" "$3" || true; } | head -n 20 | sed "s/^/      /"
  fi
}
linux_probe() { "$bin/zorvik-probe" "$@" 2>&1 || true; }
windows_probe() { (cd "$dist" && run_wine zorvik-probe.exe "$@") 2>&1 | tr -d '\r' || true; }
# as_gate FILE: the lines with the address of the Linux TCP gate, for comparing terminals that
# differ only in their address.
as_gate() { sed -E "s/\"ip\": \"127\\.0\\.[0-9]+\\.[0-9]+\"/\"ip\": \"$gate\"/" "$1"; }

for command in devices punches; do
  linux_probe "$command" "$ips" --comm-key "$comm_key" >"$work/linux-$command.txt"
  windows_probe "$command" "$ips" --comm-key "$comm_key" >"$work/windows-$command.txt"
  same_lines "zorvik-probe.exe $command over TCP, as the Linux probe" "$work/linux-$command.txt" "$work/windows-$command.txt"
done
# start_sim NAME COMMAND...: a simulator, waited for until it listens.
start_sim() {
  local name=$1
  shift
  start_process "$name" "$work/$name.log" "$@"
  wait_for_listening "$name" "$work/$name.log" 30 >/dev/null || true
}
# One UDP simulator at a time on port 4370: wine's UDP binding takes the port on every address.
start_sim udp_gate "$bin/zorvik-termsim" --listen "$udp_gate" "${gate_terminal[@]}" --udp
linux_probe punches "$udp_gate" >"$work/linux-udp.txt"
windows_probe punches "$udp_gate" >"$work/windows-udp.txt"
stop_process udp_gate
same_lines "zorvik-probe.exe punches over UDP, as the Linux probe" "$work/linux-udp.txt" "$work/windows-udp.txt"

linux_probe devices "$gate" >"$work/gate-devices.txt"
linux_probe punches "$gate" >"$work/gate-punches.txt"
start_sim windows_gate "$zorvik_wine" "$dist/zorvik-termsim.exe" --listen "$windows_gate" "${gate_terminal[@]}"
linux_probe devices "$windows_gate" >"$work/windows-sim-devices.raw"
linux_probe punches "$windows_gate" >"$work/windows-sim-punches.raw"
stop_process windows_gate
start_sim windows_udp_gate "$zorvik_wine" "$dist/zorvik-termsim.exe" --listen "$windows_udp_gate" "${gate_terminal[@]}" --udp
linux_probe punches "$windows_udp_gate" >"$work/windows-sim-udp.raw"
stop_process windows_udp_gate
for name in devices punches udp; do as_gate "$work/windows-sim-$name.raw" >"$work/windows-sim-$name.txt"; done
same_lines "zorvik-termsim.exe devices over TCP, as the Linux simulator" "$work/gate-devices.txt" "$work/windows-sim-devices.txt"
same_lines "zorvik-termsim.exe punches over TCP, as the Linux simulator" "$work/gate-punches.txt" "$work/windows-sim-punches.txt"
same_lines "zorvik-termsim.exe punches over UDP, as the Linux simulator" "$work/gate-punches.txt" "$work/windows-sim-udp.txt"
python3 scripts/lib/day_summaries.py expected "$work/linux-punches.txt" >"$work/expected.txt"
step "probes and simulators"

# --- 3. The client on a stored record in the registry ----------------------------------------
settings_key='HKCU\Software\Company\Veltrane'
# seed_record [ARGS]: a signed-in stored record for the simulators and the service, written
# afresh; ARGS go to zorvik-seed-settings.exe as well.
seed_record() {
  wine_direct reg delete "$settings_key" /f >/dev/null 2>&1 || true
  wine_direct "$root/build-windows/bin/zorvik-seed-settings.exe" --config-dir 'C:\unused' \
    --base-url "$base_url" --ips "$ips" --comm-key "$comm_key" \
    --user '{"id": 1, "name": "Wine Operator"}' --ins '{"id": 1, "service_name": "Wine School"}' "$@" \
    >"$work/seed.log" 2>&1 || true
}
# The punch journal of an earlier run would hold punches that this run's service never had (an
# undelivered punch goes with the next upload, whatever run made it).
data_dir=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Company/Veltrane
rm -f "$data_dir"/punches.sqlite*
seed_record
wine_direct reg query "$settings_key" /v UserData >"$work/registry.txt" 2>&1 || true
if grep -q "UserData" "$work/registry.txt" && grep -q "$base_url" "$work/registry.txt"; then
  pass "zorvik-seed-settings.exe wrote the stored record into $settings_key (value UserData)"
else
  fail "no stored record in $settings_key"
  show "$work/seed.log"
  show "$work/registry.txt"
fi

# wait_for_window NAME SECONDS: the id of the first X window whose title holds NAME.
wait_for_window() {
  local i id
  for ((i = 0; i < $2 * 2; i++)); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}

# client_window_pid SECONDS: the process of the dashboard window, once there is one.
client_window_pid() {
  local window
  window=$(wait_for_window "Dashboard" "$1") && xdotool getwindowpid "$window"
}
# gone PID SECONDS: true once no process has that id (false for no id at all).
gone() {
  local i
  [[ $1 =~ ^[1-9][0-9]*$ ]] || return 1
  for ((i = 0; i < $2 * 2; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.5
  done
  return 1
}
# signal_client SIGNAL PID: only ever one process, never a group (an empty PID would be one).
signal_client() { [[ $2 =~ ^[1-9][0-9]*$ ]] && kill "-$1" "$2" 2>/dev/null; }

# start_client DIR LOG: the client of DIR, started the way a shortcut starts it (in DIR).
start_client() {
  (cd "$1" && run_wine zorvik.exe) >"$2" 2>&1 &
}

start_client "$dist" "$work/client.log"
if window=$(wait_for_window "Dashboard" 60); then
  pass "zorvik.exe opened its dashboard window ($(xdotool getwindowname "$window"))"
  import -window "$window" "$work/dashboard.png" 2>/dev/null || true
else
  fail "zorvik.exe opened no dashboard window within 60 s"
  xdotool search --name "Zorvik" getwindowname %@ 2>/dev/null | sed 's/^/      window: /' || true
  show "$work/client.log"
fi

stored_all=no
for ((i = 0; i < 90; i++)); do
  "$bin/zorvik-devservice" --db "$db" --dump >"$work/stored.jsonl" 2>/dev/null || true
  if python3 scripts/lib/day_summaries.py compare "$work/expected.txt" "$work/stored.jsonl" >"$work/compare.txt"; then
    stored_all=yes
    break
  fi
  sleep 1
done
if [ "$stored_all" = yes ]; then
  pass "the service holds the $(wc -l <"$work/expected.txt") day summaries of the terminals' punches, pushed by zorvik.exe"
else
  fail "the service does not hold the expected day summaries"
  show "$work/compare.txt"
  show "$work/client.log"
fi
if [ -f "$data_dir/punches.sqlite" ]; then
  pass "zorvik.exe keeps its punch journal in %LOCALAPPDATA%\\Company\\Veltrane\\punches.sqlite"
else
  fail "no punch journal in %LOCALAPPDATA%\\Company\\Veltrane"
  { ls -la "$data_dir" 2>&1 || true; } | sed 's/^/      /'
fi
# The client (and whatever else runs in this prefix) ends with its wineserver.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
step "client"

# --- 4. A terminal that pushes ---------------------------------------------------------------------
# The client's push listener (cpp-httplib over Winsock) on the port the stored record names, the
# simulator's serial accepted: the Linux simulator in push mode sends it its punches, and the
# client uploads them to the service beside those it reads from the terminals.
push_port=18081
push_serial=WIN-PUSH-0003
printf '%s\n' "9001,2024-01-02 07:58:00" "9001,2024-01-02 16:30:00" "9002,2024-01-02 08:10:00" \
  "9001,2024-01-03 08:01:00" >"$work/pushed.csv"
python3 scripts/lib/day_summaries.py expected "$work/linux-punches.txt" "$work/pushed.csv" >"$work/expected-pushed.txt"
push_record=(--push-port "$push_port" --push-serials "$push_serial")
seed_record "${push_record[@]}"
start_client "$dist" "$work/push-client.log"
wait_for_window "Dashboard" 60 >/dev/null || true
start_process pusher "$work/pusher.log" "$bin/zorvik-termsim" --push-to "127.0.0.1:$push_port" \
  --serial "$push_serial" --name "Push Gate" --punches "$work/pushed.csv"
stored_pushed=no
for ((i = 0; i < 90; i++)); do
  "$bin/zorvik-devservice" --db "$db" --dump >"$work/stored-pushed.jsonl" 2>/dev/null || true
  if python3 scripts/lib/day_summaries.py compare "$work/expected-pushed.txt" "$work/stored-pushed.jsonl" \
    >"$work/compare-pushed.txt"; then
    stored_pushed=yes
    break
  fi
  sleep 1
done
if [ "$stored_pushed" = yes ]; then
  pass "a terminal pushing to zorvik.exe's listener on port $push_port: the service holds its days too"
else
  fail "the days of the terminal pushing to zorvik.exe's listener did not reach the service"
  show "$work/compare-pushed.txt"
  show "$work/pusher.log" 10
  show "$work/push-client.log"
fi
stop_process pusher

# A client killed while its push receiver runs (its lock file, listener port and journal left as
# they were), then started again, ends when zorvik-quit.exe asks it to, as the installer asks it;
# then once more with its orderly end held up on purpose (ZORVIK_END_STALL_MS_FOR_TESTS, as by a
# window-system call that does not return): it still ends, within its bound.
# kill_restart_quit WHAT [STALL_MS]: kills the client of the dashboard window, starts it again
# and asks it to quit.
kill_restart_quit() {
  local what=$1 stall=${2:-} killed_pid restarted_pid="" status=0 quit_started quit_ms i
  killed_pid=$(client_window_pid 60 || true)
  signal_client KILL "$killed_pid" || true
  if ! gone "$killed_pid" 10; then
    fail "$what: the client (window process ${killed_pid:-none}) could not be killed"
    return
  fi
  (cd "$dist" && ZORVIK_END_STALL_MS_FOR_TESTS=$stall "$zorvik_wine" zorvik.exe) >"$work/restarted-client.log" 2>&1 &
  for ((i = 0; i < 60; i++)); do
    restarted_pid=$(client_window_pid 1 || true)
    [ -n "$restarted_pid" ] && [ "$restarted_pid" != "$killed_pid" ] && break
    restarted_pid=
  done
  quit_started=$(date +%s%N)
  (cd "$dist" && timeout 90 "$zorvik_wine" zorvik-quit.exe --wait 30) >"$work/quit-restarted.log" 2>&1 || status=$?
  quit_ms=$((($(date +%s%N) - quit_started) / 1000000))
  if [ -n "$restarted_pid" ] && [ "$status" = 0 ] && gone "$restarted_pid" 10; then
    pass "$what: zorvik-quit.exe asked it to quit, it ended (in $quit_ms ms)"
  else
    fail "$what: zorvik-quit.exe exit $status after $quit_ms ms, window process ${restarted_pid:-none}"
    show "$work/quit-restarted.log" 5
    show "$work/restarted-client.log"
  fi
}
kill_restart_quit "a client started after one killed with its push receiver on"
start_client "$dist" "$work/push-client-again.log"
kill_restart_quit "the same, its orderly end held up for 10 minutes" 600000
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
step "terminal that pushes"

# --- 5. A start-up failure ------------------------------------------------------------------
# A damaged stored record: the client says why in a message box (answered here) and on stderr,
# and ends with status 1, the record left as it was.
wine_direct reg add "$settings_key" /v UserData /d "not json" /f >/dev/null 2>&1 || true
rm -f "$work/damaged.status"
# (errexit holds in the subshell too: the status is caught, or a failing start would end it unwritten)
(
  status=0
  (cd "$dist" && run_wine zorvik.exe) >"$work/damaged.log" 2>&1 || status=$?
  echo "$status" >"$work/damaged.status"
) &
if box=$(wait_for_window "Zorvik could not start" 60); then
  # Return answers the box once it has the keyboard focus; a box that is still coming up when
  # the key arrives is answered at the next try.
  for ((i = 0; i < 60; i++)); do
    [ -s "$work/damaged.status" ] && break
    (( i % 4 == 0 )) && { xdotool windowfocus --sync "$box" key Return 2>/dev/null || true; }
    sleep 0.5
  done
  if [ "$(cat "$work/damaged.status" 2>/dev/null)" = 1 ] && grep -q "not valid JSON" "$work/damaged.log"; then
    pass "a damaged stored record: zorvik.exe says why in a message box and on stderr, and exits 1"
  else
    fail "a damaged stored record: exit $(cat "$work/damaged.status" 2>/dev/null || echo none) after the message box"
    show "$work/damaged.log"
  fi
else
  fail "a damaged stored record: zorvik.exe showed no message box"
  show "$work/damaged.log"
fi
# The installer's rows below run with the push receiver on, beside a journal with pushed punches.
seed_record "${push_record[@]}"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
step "start-up failure"

# --- 6. Resources --------------------------------------------------------------------------------
x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -municode -static -o "$work/resource_check.exe" \
  scripts/windows/checks/resource_check.cpp -lversion
run_wine "$work/resource_check.exe" "$(windows_path "$dist/zorvik.exe")" 2>&1 | tr -d '\r' >"$work/resources.txt" || true
version=$(sed -n 's/^project(Zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if grep -qx "CompanyName: Company" "$work/resources.txt" && grep -qx "ProductName: Zorvik" "$work/resources.txt" &&
  grep -qx "FileVersion: $version" "$work/resources.txt" && grep -qx "window icon: IDI_ICON1" "$work/resources.txt"; then
  pass "zorvik.exe carries its version ($version, company Company) and the icon Qt takes for its windows"
else
  fail "zorvik.exe lacks its version resource or window icon"
  show "$work/resources.txt"
fi
if grep -q "<dpiAwareness[^>]*>PerMonitorV2<" "$work/resources.txt" &&
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$work/resources.txt" &&
  [ "$(grep -c "<supportedOS Id=" "$work/resources.txt")" -ge 4 ]; then
  pass "zorvik.exe's manifest: per-monitor DPI awareness, common controls 6, the supported Windows versions"
else
  fail "zorvik.exe's manifest is missing or incomplete"
  show "$work/resources.txt"
fi
step "resources"

# --- 7. The installer ----------------------------------------------------------------------------
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
installed=$user_dir/AppData/Local/Programs/Zorvik
installed_windows='C:\users\'$(id -un)'\AppData\Local\Programs\Zorvik'
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zorvik.lnk"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
setup=$root/build-windows/zorvik-setup.exe
rm -rf "$installed"
# The prefix is kept between runs: an installation an earlier run left listed would be the
# installer's folder.
wine_direct reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvik' /f >/dev/null 2>&1 || true
wine_direct reg delete "$run_key" /v Zorvik /f >/dev/null 2>&1 || true
status=0
wine_direct "$setup" /S >"$work/setup.log" 2>&1 || status=$?
if [ "$status" = 0 ] && [ -f "$installed/zorvik.exe" ] && [ -f "$installed/assets/common/logo.jpg" ] &&
  [ -f "$installed/platforms/qwindows.dll" ] && [ -f "$installed/uninstall.exe" ] && [ -f "$shortcut" ]; then
  pass "zorvik-setup.exe /S installed into %LOCALAPPDATA%\\Programs\\Zorvik with a Start-menu entry and an uninstaller"
else
  fail "zorvik-setup.exe /S did not install everything (exit $status)"
  { ls -R "$installed" 2>&1 || true; } | head -n 20 | sed 's/^/      /'
  show "$work/setup.log"
fi
wine_direct reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvik' >"$work/uninstall-key.txt" 2>&1 || true
if grep -q "UninstallString" "$work/uninstall-key.txt"; then
  pass "the installation is listed for the user (HKCU Uninstall key), without administrator rights"
else
  fail "no HKCU Uninstall entry"
  show "$work/uninstall-key.txt"
fi

if [ -f "$installed/zorvik.exe" ]; then
  # Started the way the Run value starts it at sign-in: its command, from another working folder.
  wine_direct reg add "$run_key" /v Zorvik /d "\"$installed_windows\\zorvik.exe\"" /f >/dev/null 2>&1 || true
  elsewhere=$work/elsewhere
  mkdir -p "$elsewhere"
  (cd "$elsewhere" && run_wine "$installed/zorvik.exe" --print-assets) 2>&1 | tr -d '\r' >"$work/assets.txt" || true
  if grep -qx "login logo: shown" "$work/assets.txt" && grep -q "^icon: .*Programs/Zorvik/assets/common/icon.ico" "$work/assets.txt"; then
    pass "started in another working folder, the installed zorvik.exe finds its icon and logo beside it"
  else
    fail "started in another working folder, the installed zorvik.exe does not find its images"
    show "$work/assets.txt"
  fi
  (cd "$elsewhere" && wine_direct "$installed/zorvik.exe") >"$work/installed-client.log" 2>&1 &
  if old_pid=$(client_window_pid 60); then
    pass "the installed zorvik.exe, started from another working folder, opened its dashboard window"
  else
    fail "the installed zorvik.exe opened no dashboard window within 60 s"
    show "$work/installed-client.log"
  fi

  # A second start from another drive and folder (C:\ instead of Z:\...): the settings are the
  # same registry key, so it shows the running client and ends.
  status=0
  (cd "$WINEPREFIX/drive_c" && timeout 60 "$zorvik_wine" "$installed/zorvik.exe") >"$work/second-start.log" 2>&1 || status=$?
  if [ "$status" = 0 ] && [[ ${old_pid:-} =~ ^[0-9]+$ ]] && kill -0 "$old_pid" 2>/dev/null; then
    pass "a second start from drive C: shows the running client and ends (one client per settings location)"
  else
    fail "a second start from drive C: exit $status"
    show "$work/second-start.log"
  fi

  # An upgrade while it runs. A byte after the end of the running program (Windows ignores it)
  # shows whether the installer replaced the file that was in use.
  printf 'x' >>"$installed/zorvik.exe"
  status=0
  wine_direct "$setup" /S >"$work/upgrade.log" 2>&1 || status=$?
  if [ "$status" = 0 ] && cmp -s "$installed/zorvik.exe" "$dist/zorvik.exe" && gone "${old_pid:-}" 10; then
    pass "zorvik-setup.exe /S with the client running: the client quit, every file was replaced"
  else
    fail "zorvik-setup.exe /S with the client running: exit $status, files replaced: $(cmp -s "$installed/zorvik.exe" "$dist/zorvik.exe" && echo yes || echo no)"
    show "$work/upgrade.log"
  fi
  if new_pid=$(client_window_pid 60) && [ "$new_pid" != "${old_pid:-}" ]; then
    pass "after the upgrade the installer started the client again"
  else
    fail "after the upgrade no client runs"
  fi

  # A client that does not answer (stopped): the installer says so, exits 2 and replaces nothing.
  printf 'x' >>"$installed/zorvik.exe"
  signal_client STOP "${new_pid:-}" || true
  status=0
  wine_direct "$setup" /S /QUITWAIT=3 >"$work/stuck.log" 2>&1 || status=$?
  if [ "$status" = 2 ] && ! cmp -s "$installed/zorvik.exe" "$dist/zorvik.exe"; then
    pass "zorvik-setup.exe /S with a client that does not quit: exits 2, nothing replaced"
  else
    fail "zorvik-setup.exe /S with a client that does not quit: exit $status"
    show "$work/stuck.log"
  fi
  signal_client CONT "${new_pid:-}" || true

  # Uninstalling while it runs, with a file of the operator's own in the folder.
  echo "the operator's own notes" >"$installed/operator-notes.txt"
  wine_direct "$installed/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || true
  # The uninstaller copies itself away and returns at once; its copy removes the files.
  for ((i = 0; i < 180; i++)); do
    [ -e "$installed/zorvik.exe" ] || [ -e "$shortcut" ] || [ -e "$installed/uninstall.exe" ] || break
    sleep 0.5
  done
  left=$(cd "$installed" 2>/dev/null && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
  if [ "$left" = "operator-notes.txt " ] && [ ! -e "$shortcut" ] && gone "${new_pid:-}" 10; then
    pass "uninstall.exe /S with the client running: the client quit, its files and Start-menu entry went, the operator's file stayed"
  else
    fail "uninstall.exe /S with the client running left: ${left:-nothing}"
    show "$work/uninstall.log"
  fi
  wine_direct reg query "$run_key" >"$work/run-key.txt" 2>&1 || true
  if ! grep -qi "zorvik" "$work/run-key.txt"; then
    pass "uninstall.exe removed the Run value that started the client at sign-in"
  else
    fail "the Run value is still there after uninstalling"
    show "$work/run-key.txt"
  fi
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
fi
step "installer"

# --- 8. Signing ----------------------------------------------------------------------------------
# A throw-away certificate made here (never kept): build.sh's signing through package.sh, checked
# with osslsigncode, and the signed installer's uninstaller and programs once installed.
signing=$work/signing
mkdir -p "$signing"
openssl rand -hex 16 >"$signing/password"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Zorvik test signing/O=Company" \
  -keyout "$signing/key.pem" -out "$signing/cert.pem" >"$signing/openssl.log" 2>&1
openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/cert.pem" -out "$signing/sign.p12" \
  -passout "file:$signing/password" >>"$signing/openssl.log" 2>&1
rm -f "$signing/key.pem"
export ZORVIK_SIGN_PKCS12=$signing/sign.p12 ZORVIK_SIGN_PASSWORD_FILE=$signing/password
cp -r "$dist" "$signing/dist"
cp -r "$root/build-windows/quit-helper" "$signing/quit-helper"
scripts/windows/sign.sh "$signing/dist"/*.exe "$signing/quit-helper"/*.exe
scripts/windows/package.sh "$signing/dist" "$signing/quit-helper" "$signing/zorvik-setup.exe" "$version" \
  >"$signing/package.log" 2>&1 || { echo "package.sh failed"; show "$signing/package.log"; }
unset ZORVIK_SIGN_PKCS12 ZORVIK_SIGN_PASSWORD_FILE
# verified FILE: osslsigncode finds a valid signature of the throw-away certificate.
verified() { osslsigncode verify -CAfile "$signing/cert.pem" -in "$1" >"$signing/verify.log" 2>&1; }
unsigned=$(for f in "$signing/zorvik-setup.exe" "$signing/dist/zorvik.exe" "$signing/dist/zorvik-quit.exe"; do
  verified "$f" || basename "$f"
done)
if [ -z "$unsigned" ]; then
  pass "signed with a throw-away certificate: zorvik-setup.exe, zorvik.exe and zorvik-quit.exe verify"
else
  fail "not signed or not verified: $unsigned"
  show "$signing/verify.log"
  show "$signing/package.log"
fi
signed_dir=$WINEPREFIX/drive_c/zorvik-signed
rm -rf "$signed_dir"
wine_direct "$signing/zorvik-setup.exe" /S '/D=C:\zorvik-signed' >"$signing/setup.log" 2>&1 || true
if [ -f "$signed_dir/uninstall.exe" ] && verified "$signed_dir/uninstall.exe"; then
  pass "the signed installer's uninstaller is signed too"
else
  fail "the signed installer's uninstaller is not signed"
  show "$signing/verify.log"
fi
# A program of the installation still running (a probe held mid-read: it keeps Qt's DLLs open):
# the uninstaller, run in place so that its exit status is seen, says so, exits 2, removes
# nothing and stays listed.
start_sim refusing "$bin/zorvik-termsim" --listen 127.0.0.9 --refuse
(cd "$signed_dir" && wine_direct "$signed_dir/zorvik-probe.exe" devices 127.0.0.9) >"$signing/probe.log" 2>&1 &
holder=""
for ((i = 0; i < 40; i++)); do
  holder=$(pgrep -f 'zorvik-signed.zorvik-probe\.exe' | head -n 1) && [ -n "$holder" ] && break
  sleep 0.25
done
sleep 1.5  # its DLLs are loaded; it waits 5 s for the terminal's answer
signal_client STOP "$holder" || true
status=0
wine_direct "$signed_dir/uninstall.exe" /S '_?=C:\zorvik-signed' >"$signing/uninstall-held.log" 2>&1 || status=$?
wine_direct reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvik' >"$signing/key-held.txt" 2>&1 || true
if [ -n "$holder" ] && [ "$status" = 2 ] && [ -f "$signed_dir/zorvik.exe" ] && [ -f "$signed_dir/Qt6Core.dll" ] &&
  grep -q "UninstallString" "$signing/key-held.txt"; then
  pass "uninstall.exe /S with a program of it still running: exits 2, nothing removed, still listed"
else
  fail "uninstall.exe /S with a program of it still running (process ${holder:-none}): exit $status"
fi
signal_client CONT "$holder" || true
gone "$holder" 20 || signal_client KILL "$holder" || true
stop_process refusing
# A file of it held open by another program (here cmd, for as long as a ping runs): the other
# files go, and the uninstaller says which one stayed, exits 2 and stays listed, so that it can be
# run again.
wine_direct cmd /c 'ping -n 60 127.0.0.1 < C:\zorvik-signed\assets\common\logo.jpg' >/dev/null 2>&1 &
file_holder=$!
ping_pid=""
for ((i = 0; i < 40; i++)); do
  ping_pid=$(pgrep -f '^ping(.exe)? -n 60 127[.]0[.]0[.]1' | head -n 1) && [ -n "$ping_pid" ] && break
  sleep 0.25
done
status=0
wine_direct "$signed_dir/uninstall.exe" /S '_?=C:\zorvik-signed' >"$signing/uninstall-file-held.log" 2>&1 || status=$?
wine_direct reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvik' >"$signing/key-file-held.txt" 2>&1 || true
if [ "$status" = 2 ] && [ -f "$signed_dir/assets/common/logo.jpg" ] && [ ! -e "$signed_dir/zorvik.exe" ] &&
  grep -q "UninstallString" "$signing/key-file-held.txt"; then
  pass "uninstall.exe /S with one of its files held open: exits 2 and stays listed (not a success)"
else
  fail "uninstall.exe /S with one of its files held open: exit $status"
fi
signal_client TERM "$ping_pid" || true
wait "$file_holder" 2>/dev/null || true
# Nothing of the operator's there: the folder itself goes. The uninstaller's copy may wait for a
# client (60 s) and for files in use (10 s each) before it gives up.
wine_direct "$signed_dir/uninstall.exe" /S >"$signing/uninstall.log" 2>&1 || true
for ((i = 0; i < 180; i++)); do [ -e "$signed_dir" ] || break; sleep 0.5; done
if [ ! -e "$signed_dir" ]; then
  pass "uninstalling removed the installation folder once nothing else was in it"
else
  fail "uninstalling left $(cd "$signed_dir" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | head -n 8 | tr '\n' ' ')"
  pgrep -af '\.exe' | sed 's/^/      running: /' || true
  [ -f "$data_dir/zorvik.log" ] && show "$data_dir/zorvik.log" 10
  ls -la "$data_dir" | sed 's/^/      /'
fi
rm -rf "$signing"
step "signing"

printf 'windows/test: %ds in all\n' "$SECONDS"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
