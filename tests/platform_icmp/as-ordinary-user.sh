#!/bin/sh
# Runs the test binary $1 as the unprivileged user nobody, where ICMP datagram sockets are refused
# by a stock ping_group_range and raw sockets need a privilege nobody has: only the system's ping
# command is left. Needs root to switch users; otherwise the test runs as it is and skips.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 &&
   setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all test -x "$1"; then
  read -r low high < /proc/sys/net/ipv4/ping_group_range
  if [ "$low" -le 65534 ] && [ "$high" -ge 65534 ]; then
    ZORVIK_NO_ORDINARY_USER="ping_group_range lets nobody open ICMP sockets" exec "$1"
  fi
  ZORVIK_EXPECT_METHOD=ping_command exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "$1"
fi
ZORVIK_NO_ORDINARY_USER="needs root and setpriv to run as nobody" exec "$1"
