#!/bin/sh
# Runs the test binary $1 in a network namespace of its own: loopback up, ICMP datagram sockets
# allowed for our (mapped) group, and 127.0.0.66 silent. Without unshare or nft, or where user
# namespaces are refused, the test runs as it is and skips what needs the namespace.
here=$(cd "$(dirname "$0")" && pwd)
if command -v unshare >/dev/null 2>&1 && command -v nft >/dev/null 2>&1 && unshare -r -n true 2>/dev/null; then
  exec unshare -r -n sh -c 'ip link set lo up && echo "0 0" > /proc/sys/net/ipv4/ping_group_range && nft -f "$1" && ZORVIK_SILENT_ADDRESS=127.0.0.66 ZORVIK_EXPECT_METHOD=datagram_socket exec "$2"' sh "$here/drop.nft" "$1"
fi
ZORVIK_NO_NAMESPACE="unshare, nft or user namespaces are not available here" exec "$1"
