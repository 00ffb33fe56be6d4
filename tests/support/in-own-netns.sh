#!/bin/sh
# Runs COMMAND in a network namespace of its own with loopback up, so that what a test listens on
# (127.0.81.2:4370, say) is its own, and a second suite running beside it on this machine listens
# on the same addresses without meeting it. Root needs no user namespace for that; anyone else
# gets one mapping them to root. Where neither works the command runs as it is, in the shared
# namespace.
#
#   sh tests/support/in-own-netns.sh COMMAND [ARGUMENT...]
if [ "$(id -u)" = 0 ]; then
  own="unshare -n"
else
  own="unshare -r -n"
fi
if command -v ip >/dev/null 2>&1 && $own true 2>/dev/null; then
  exec $own sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "in-own-netns: no network namespace of its own here; running in the shared one" >&2
exec "$@"
