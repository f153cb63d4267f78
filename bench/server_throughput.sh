#!/bin/bash
# Requests per second of the data server over HTTP and over HTTPS: wrk with CONNS connections
# (50) for SECS seconds (15) each after a short warm-up, one request per connection as the
# server closes every connection after its answer (HTTPS clients resume their TLS session).
# Also prints the server's processor time per request, which depends less on what else runs
# on the machine than the rate does.
#   bench/server_throughput.sh [path/to/orvane] [seconds] [connections]
set -euo pipefail
BIN=$(readlink -f "${1:-build/src/orvane}")
SECS=${2:-15}
CONNS=${3:-50}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/data_server.sh"
TICK=$(getconf CLK_TCK)
for url in "http://127.0.0.1:$PORT/data?id=cpu" "https://127.0.0.1:$SSLPORT/data?id=cpu"; do
    wrk -t2 -c"$CONNS" -d3s "$url" >/dev/null
    before=$(server_cpu_ticks)
    wrk -t2 -c"$CONNS" -d"${SECS}s" --latency "$url" > "$WORK/wrk.txt"
    after=$(server_cpu_ticks)
    requests=$(awk '/requests in/ {print $1}' "$WORK/wrk.txt")
    echo "${url%%:*}: $(awk '/Requests\/sec/ {print $2}' "$WORK/wrk.txt") requests/s, p99 $(awk '$1 == "99%" {print $2}' "$WORK/wrk.txt")," \
         "server CPU $(awk -v t=$((after - before)) -v n="$requests" -v hz="$TICK" 'BEGIN {printf "%.3f", t * 1000 / hz / n}') ms per request" \
         "$(grep -E 'Socket errors|Non-2xx' "$WORK/wrk.txt" | tr -s ' ' | tr '\n' ' ')"
done
echo "server: $(server_state)"
