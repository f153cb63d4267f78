#!/bin/bash
# Idle connections against the data server: for each count, that many TCP connections from
# 127.0.0.1 that never send a byte (re-opened whenever the server closes one) are held on the
# HTTP port, then on the HTTPS port, while ordinary requests from the same address are timed
# over HTTP and HTTPS. Reports the median and worst time to a full response, failures, and the
# server's threads, descriptors and resident memory.
#   bench/idle_connections.sh [path/to/orvane] [counts...]      (default counts: 1000 5000)
# PROBES=n sets the number of timed requests per case (20).
set -euo pipefail
BIN=$(readlink -f "${1:-build/src/orvane}")
shift || true
COUNTS=${*:-1000 5000}
PROBES=${PROBES:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
CLIENT="$HERE/idle_client.py"
WORK=$(mktemp -d)
HOLDER=
cleanup() {
    [ -n "$HOLDER" ] && kill "$HOLDER" 2>/dev/null || true
    kill "$PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
PORT=$(free_port)
SSLPORT=$(free_port)
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -days 2 \
    -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
cat "$WORK/key.pem" "$WORK/cert.pem" > "$WORK/server.pem"; chmod 600 "$WORK/server.pem"
cat > "$WORK/idle.ini" <<INI
[options]
server=1
server-ip=127.0.0.1
server-port=$PORT
server-ssl-port=$SSLPORT
server-ssl-certificate=$WORK/server.pem
[items]
CPU=id:cpu,interval:1
INI
cd "$WORK"
XDG_CONFIG_HOME="$WORK/xdg" LC_ALL=C.UTF-8 "$BIN" -console -ini=idle.ini >/dev/null 2>"$WORK/stderr" &
PID=$!
for _ in $(seq 50); do
    curl -fsS "http://127.0.0.1:$PORT/data?id=cpu" 2>/dev/null | grep -q raw_values && break
    sleep 0.2
done
server_state() {
    echo "threads $(awk '/^Threads/ {print $2}' /proc/$PID/status), descriptors $(ls /proc/$PID/fd | wc -l), rss $(awk '/VmRSS/ {print $2}' /proc/$PID/status) kB"
}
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
        sleep 1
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
