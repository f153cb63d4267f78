#!/bin/bash
# Load test of the data server: wrk against /data?id= on loopback, 50 connections for 30 seconds
# after a warm-up; reports requests per second, p99 latency, errors and the server's resident
# memory after the warm-up and at the end.
#   bench/exchange_load.sh [path/to/orvane] [seconds] [connections]
set -euo pipefail
BIN=${1:-build/src/orvane}
SECS=${2:-30}
CONNS=${3:-50}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }
BIN=$(readlink -f "$BIN")
WORK=$(mktemp -d)
trap 'kill $PID 2>/dev/null || true; wait $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
SSLPORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -days 2 \
    -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
cat "$WORK/key.pem" "$WORK/cert.pem" > "$WORK/server.pem"; chmod 600 "$WORK/server.pem"
cat > "$WORK/load.ini" <<INI
[options]
server=1
server-ip=127.0.0.1
server-port=$PORT
server-ssl-port=$SSLPORT
server-ssl-certificate=$WORK/server.pem
[items]
CPU=id:cpu,interval:1
MEMORY=id:memory,interval:1
SET=key:a,value:{{6*7}},text:Answer,hidden:0,id:answer,display:%2
INI
cd "$WORK"
XDG_CONFIG_HOME="$WORK/xdg" LC_ALL=C.UTF-8 "$BIN" -console -ini=load.ini >/dev/null 2>"$WORK/stderr" &
PID=$!
for _ in $(seq 50); do
    curl -fsS "http://127.0.0.1:$PORT/data?id=cpu" 2>/dev/null | grep -q raw_values && break
    sleep 0.2
done
rss() { awk '/VmRSS/ {print $2}' /proc/$PID/status; }
URL="http://127.0.0.1:$PORT/data?id=cpu"
echo "document: $(curl -fsS "$URL" | wc -c) bytes"
wrk -t2 -c"$CONNS" -d10s "$URL" >/dev/null
RSS_WARM=$(rss)
wrk -t2 -c"$CONNS" -d"${SECS}s" --latency "$URL" | tee "$WORK/wrk.txt"
RSS_END=$(rss)
wrk -t2 -c"$CONNS" -d10s "$URL" >/dev/null
RSS_AFTER=$(rss)
echo "rss after warm-up: ${RSS_WARM} kB; after ${SECS}s run: ${RSS_END} kB; after 10 s more: ${RSS_AFTER} kB"
grep -q "Socket errors\|Non-2xx" "$WORK/wrk.txt" && { echo "ERRORS reported by wrk"; exit 1; }
kill -0 $PID || { echo "server died"; exit 1; }
echo "no errors"
