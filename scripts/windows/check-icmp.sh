#!/usr/bin/env bash
# Builds tests/platform_icmp/windows_echo_check.cpp with src/platform/icmp/WindowsEcho.cpp as a
# static Windows console program and runs it under wine: echoes to 127.0.0.1 through
# IcmpSendEcho2 (iphlpapi), refusals of bad address texts, concurrent echoes, and (in a network
# namespace of its own where 127.0.0.66 never answers, as tests/support/in-silent-netns.sh does) a silent
# address. Wine gets a prefix of its own, started inside the namespace, and is waited for.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export ZORVIK_WINEPREFIX=${ZORVIK_WINEPREFIX:-$HOME/.cache/zorvik/wineprefix-icmp}
. "$root/scripts/windows/wine.sh"
out=${1:-$root/build-windows/icmp-check}
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -static \
  -I"$root/src" \
  "$root/tests/platform_icmp/windows_echo_check.cpp" "$root/src/platform/icmp/WindowsEcho.cpp" \
  "$root/src/platform/icmp/AddressText.cpp" "$root/src/platform/icmp/AddressLookupWin.cpp" \
  "$root/src/platform/winsock/Winsock.cpp" \
  -o "$out/windows_echo_check.exe" -liphlpapi -lws2_32
exe=$out/windows_echo_check.exe

if command -v unshare >/dev/null && command -v nft >/dev/null && unshare -r -n true 2>/dev/null; then
  export ZORVIK_CHECK_ROOT=$root ZORVIK_CHECK_EXE=$exe
  exec unshare -r -n bash -c '
    set -euo pipefail
    ip link set lo up
    echo "0 0" > /proc/sys/net/ipv4/ping_group_range
    nft -f "$ZORVIK_CHECK_ROOT/tests/support/drop.nft"
    . "$ZORVIK_CHECK_ROOT/scripts/windows/wine.sh"
    status=0
    ZORVIK_SILENT_ADDRESS=127.0.0.66 run_wine "$ZORVIK_CHECK_EXE" || status=$?
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    exit $status'
fi
echo "check-icmp: no network namespace here (unshare, nft or user namespaces missing): no silent address"
status=0
run_wine "$exe" || status=$?
/usr/lib/wine/wineserver -w 2>/dev/null || true
exit $status
