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
HERE=$(dirname "$(readlink -f "$0")")
EXTRA_ITEMS='MEMORY=id:memory,interval:1
SET=key:a,value:{{6*7}},text:Answer,hidden:0,id:answer,display:%2'
. "$HERE/data_server.sh"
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
