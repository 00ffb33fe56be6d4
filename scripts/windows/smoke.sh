#!/usr/bin/env bash
# Builds scripts/windows/smoke/ against the cached Windows Qt (build-qt.sh builds it when missing),
# copies the DLLs next to it and runs it under wine: with QT_QPA_PLATFORM=offscreen, then (where
# Xvfb is installed) with the real qwindows platform plugin on a private Xvfb display.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/windows/wine.sh"
qt=$("$root/scripts/windows/build-qt.sh" | tail -n 1)
out=${1:-$root/build-windows/smoke}
"$qt/bin/qt-cmake" -G Ninja -S "$root/scripts/windows/smoke" -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" --parallel "${ZORVIK_JOBS:-$(nproc)}" >/dev/null
"$root/scripts/windows/deploy.sh" "$out" "$qt"

echo "smoke: offscreen"
QT_QPA_PLATFORM=offscreen run_wine "$out/tst_windows_smoke.exe"
# Wine's desktop process keeps the display it started with: let the wineserver end first.
/usr/lib/wine/wineserver -w 2>/dev/null || true

command -v Xvfb >/dev/null || { echo "smoke: no Xvfb, the windowed run is left out"; exit 0; }
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$display_fd" display || { echo "smoke: Xvfb did not start" >&2; exit 1; }
echo "smoke: qwindows on Xvfb :$display"
status=0
DISPLAY=:$display QT_QPA_PLATFORM=windows run_wine "$out/tst_windows_smoke.exe" || status=$?
/usr/lib/wine/wineserver -w 2>/dev/null || true
exit $status
