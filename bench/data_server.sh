# Sourced by the data server benchmarks: starts BIN (the built orvane) headless with the data
# server on two free loopback ports and a throw-away certificate, and stops it on exit.
# Items besides CPU (id cpu) may be given in EXTRA_ITEMS, one configuration line each.
# Sets WORK, PORT, SSLPORT and PID; server_state prints its threads, descriptors and memory;
# server_cpu_ticks its user plus system time in clock ticks.
WORK=$(mktemp -d)
PID=
data_server_cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap data_server_cleanup EXIT
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
PORT=$(free_port)
SSLPORT=$(free_port)
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -days 2 \
    -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
cat "$WORK/key.pem" "$WORK/cert.pem" > "$WORK/server.pem"; chmod 600 "$WORK/server.pem"
cat > "$WORK/server.ini" <<INI
[options]
server=1
server-ip=127.0.0.1
server-port=$PORT
server-ssl-port=$SSLPORT
server-ssl-certificate=$WORK/server.pem
[items]
CPU=id:cpu,interval:1
${EXTRA_ITEMS:-}
INI
(cd "$WORK" && XDG_CONFIG_HOME="$WORK/xdg" LC_ALL=C.UTF-8 exec "$BIN" -console -ini=server.ini >/dev/null 2>"$WORK/stderr") &
PID=$!
for _ in $(seq 150); do
    curl -fsS "http://127.0.0.1:$PORT/data?id=cpu" 2>/dev/null | grep -q raw_values && break
    sleep 0.2
done
curl -fsS "http://127.0.0.1:$PORT/data?id=cpu" 2>/dev/null | grep -q raw_values || { echo "the server did not start"; exit 1; }
server_state() {
    echo "threads $(awk '/^Threads/ {print $2}' /proc/$PID/status), descriptors $(ls /proc/$PID/fd | wc -l), rss $(awk '/VmRSS/ {print $2}' /proc/$PID/status) kB"
}
server_cpu_ticks() { awk '{print $14 + $15}' /proc/$PID/stat; }
