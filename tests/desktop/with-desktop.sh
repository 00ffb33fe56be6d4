#!/usr/bin/env bash
# Runs COMMAND on a desktop of its own: a virtual X display on a free number (Xvfb), a window
# manager (openbox) and a system tray (trayer). Everything started here is stopped by its pid
# when COMMAND ends, and on SIGTERM or SIGINT. Exits with COMMAND's status.
#
#   bash tests/desktop/with-desktop.sh [--no-tray] COMMAND [ARGUMENT...]
#
# COMMAND sees DISPLAY, QT_QPA_PLATFORM=xcb and a private 0700 XDG_RUNTIME_DIR, and no session
# bus, so Qt puts its tray icon into trayer. --no-tray: a desktop without a system tray.
set -uo pipefail
tray=yes
if [ "${1:-}" = --no-tray ]; then
  tray=no
  shift
fi
[ $# -ge 1 ] || { sed -n '6p' "$0" | sed 's/^#  *//' >&2; exit 2; }
for tool in Xvfb openbox trayer xdotool wmctrl; do
  command -v "$tool" >/dev/null || { echo "with-desktop: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d -t zorvik-desktop.XXXXXX)
pids=()
finish() {
  local status=$? pid
  trap - EXIT INT TERM
  # Last started, first stopped: the tray and the window manager before their display.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill -TERM "$pid" 2>/dev/null && { timeout 5 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null; }
  done
  wait 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# -displayfd: the server picks a free display number and writes it once it accepts clients.
# -noreset: the server stays as it is when its last client leaves (a check of ours, say), instead
# of starting over while the window manager and the tray connect.
# Returns 1 when the server ended before it gave a display, 2 when it gave none within 10 s.
start_display() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for ((i = 0; i < 100; i++)); do
    [ -s "$work/display" ] && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || { unset 'pids[-1]'; return 1; }
    sleep 0.1
  done
  return 2
}
# With many servers starting at once on one machine, one now and then fails to compile its
# keymap and ends at once; a second start gets a keyboard.
for attempt in 1 2 3; do
  start_display && break
  status=$?
  [ "$status" = 2 ] && { echo "with-desktop: Xvfb gave no display within 10 s" >&2; exit 1; }
  echo "with-desktop: Xvfb ended (start $attempt of 3):" >&2
  cat "$work/xvfb.log" >&2
  [ "$attempt" = 3 ] && exit 1
done
export DISPLAY=":$(tr -d '\n' <"$work/display")"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
if [ "$tray" = yes ]; then
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true --expand true \
    >"$work/trayer.log" 2>&1 &
  pids+=($!)
fi
# Ready once the window manager answers and the tray has its window on the display.
for ((i = 0; i < 100; i++)); do
  if wmctrl -m >/dev/null 2>&1; then
    [ "$tray" = no ] && break
    xdotool search --class trayer >/dev/null 2>&1 && break
  fi
  sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || { echo "with-desktop: no window manager within 10 s" >&2; cat "$work/openbox.log" >&2; exit 1; }
if [ "$tray" = yes ] && ! xdotool search --class trayer >/dev/null 2>&1; then
  echo "with-desktop: no system tray within 10 s" >&2
  cat "$work/trayer.log" >&2
  exit 1
fi

"$@" &
pids+=($!)
wait "${pids[-1]}"
status=$?
unset 'pids[-1]'
exit "$status"
