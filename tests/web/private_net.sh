#!/bin/sh
# Runs a command in a network of its own, where only loopback exists, for a
# program that listens on every interface at fixed ports (the GNU Rocket
# editor): nothing outside reaches it, and nothing it listens on collides with
# this machine's. Without a way to make one, the command runs as it is, told
# so by KOVRA_PRIVATE_NET being unset (its test then skips).
if unshare --net --map-root-user true 2>/dev/null; then
    exec unshare --net --map-root-user sh -c 'ip link set lo up && KOVRA_PRIVATE_NET=1 exec "$@"' sh "$@"
fi
exec "$@"
