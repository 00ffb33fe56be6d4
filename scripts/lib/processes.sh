# Background processes of a script, each remembered by its pid and stopped by that pid alone.
# Source this file; then start_process, wait_for_listening, stop_process, stop_all_processes.

declare -A started_pids=()

# start_process NAME LOG COMMAND...: runs COMMAND in the background, output to LOG.
start_process() {
  local name=$1 log=$2
  shift 2
  "$@" >"$log" 2>&1 </dev/null &
  started_pids[$name]=$!
}

# wait_for_listening NAME LOG [SECONDS]: waits until LOG holds the "listening on X" line and
# prints X; fails when the process ended or the time ran out.
wait_for_listening() {
  local name=$1 log=$2 seconds=${3:-15} i line
  for ((i = 0; i < seconds * 10; i++)); do
    line=$(grep -m1 '^listening on ' "$log" 2>/dev/null || true)
    if [ -n "$line" ]; then
      echo "${line#listening on }"
      return 0
    fi
    if ! is_running "${started_pids[$name]}"; then
      echo "$name ended before it listened:" >&2
      sed 's/^/  /' "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "$name did not listen within ${seconds}s" >&2
  return 1
}

# stop_process NAME: SIGTERM, up to 5 s grace, then SIGKILL.
stop_process() {
  local name=$1 pid i
  pid=${started_pids[$name]:-}
  [ -n "$pid" ] || return 0
  unset "started_pids[$name]"
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

stop_all_processes() {
  local name
  for name in "${!started_pids[@]}"; do stop_process "$name"; done
}

# has_display: true when a window can be shown (X11, Wayland, or a Qt platform chosen by hand).
has_display() {
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]
}

# is_running PID: the process exists and has not ended (a zombie has ended).
is_running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

# run_finish_on_exit FINISH WORK: FINISH runs on every way out (end, Ctrl-C, SIGTERM), and the
# programs started get a private 0700 XDG_RUNTIME_DIR inside WORK unless one is set already.
run_finish_on_exit() {
  local finish=$1 work=$2
  trap "$finish" EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
  fi
}
