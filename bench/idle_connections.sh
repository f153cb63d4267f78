#!/bin/bash
# Idle connections against the data server: for each count, that many TCP connections from
# 127.0.0.1 that never send a byte (re-opened whenever the server closes one) are held on the
# HTTP port, then on the HTTPS port, while ordinary requests from the same address are timed
# over HTTP and HTTPS. Reports the median and worst time to a full response, failures, and the
# server's threads, descriptors and resident memory.
#   bench/idle_connections.sh [path/to/orvane] [counts...]      (default counts: 1000 5000)
# PROBES=n sets the number of timed requests per case (20); SETTLE=s how long the idle
# connections are held before timing starts (5 s: longer than the server's time for a request
# line, so that they have been closed and re-opened at least once).
set -euo pipefail
BIN=$(readlink -f "${1:-build/src/orvane}")
shift || true
COUNTS=${*:-1000 5000}
PROBES=${PROBES:-20}
SETTLE=${SETTLE:-5}
HERE=$(cd "$(dirname "$0")" && pwd)
CLIENT="$HERE/idle_client.py"
. "$HERE/data_server.sh"
HOLDER=
stop_holder() { [ -n "$HOLDER" ] && kill "$HOLDER" 2>/dev/null || true; }
trap 'stop_holder; data_server_cleanup' EXIT
probe() {
    echo "  HTTP : $(timeout 600 "$CLIENT" probe 127.0.0.1 "$PORT" 0 "$PROBES")"
    echo "  HTTPS: $(timeout 600 "$CLIENT" probe 127.0.0.1 "$SSLPORT" 1 "$PROBES")"
}
echo "no idle connections ($(server_state))"
probe
for n in $COUNTS; do
    for target in "$PORT:HTTP" "$SSLPORT:HTTPS"; do
        "$CLIENT" hold 127.0.0.1 "${target%%:*}" "$n" > "$WORK/holder.txt" &
        HOLDER=$!
        for _ in $(seq 300); do grep -q ready "$WORK/holder.txt" && break; sleep 0.1; done
        sleep "$SETTLE"
        echo "$n idle connections on the ${target#*:} port ($(head -1 "$WORK/holder.txt")); server: $(server_state)"
        probe
        kill -0 "$PID" 2>/dev/null || { echo "SERVER DIED"; tail "$WORK/stderr"; exit 1; }
        echo "  holder: $(tail -1 "$WORK/holder.txt"); server: $(server_state)"
        kill "$HOLDER"; wait "$HOLDER" 2>/dev/null || true; HOLDER=
        sleep 1
    done
done
echo "after: $(server_state)"
probe
