#!/bin/bash
# Cost of the process items in the running program. Two copies of Orvane run headless
# (-console) side by side for the same time, every item refreshing each second: one shows
# TOPPROCESSCPU alone, the other TOPPROCESSCPU, TOPPROCESSMEM, TOPPROCESSPF and PROCESSMEM.
# Extra sleeping processes (1000 by default) give the process table the size of a busy
# desktop. Prints both programs' CPU seconds and their ratio.
#   bench/process_items_cost.sh [path/to/orvane] [seconds] [extra processes]
set -euo pipefail
BIN=$(readlink -f "${1:-build/src/orvane}")
SECS=${2:-60}
EXTRA=${3:-1000}
[ -x "$BIN" ] || { echo "no program at $BIN (build first)"; exit 1; }

. "$(dirname "$(readlink -f "$0")")/process_runs.sh"

for _ in $(seq "$EXTRA"); do
    sleep 100000 &
    PIDS+=($!)
done

write_config() { # folder, item lines...
    mkdir -p "$WORK/$1/xdg" "$WORK/$1/state"
    local dir=$1
    shift
    { echo "[items]"; printf '%s\n' "$@"; } > "$WORK/$dir/orvane.ini"
}
CPU_ITEM='TOPPROCESSCPU=interval:1,maxrows:5,text:Top Cpu,display:%1 (pid:%2) %3[1.1f]%'
write_config alone "$CPU_ITEM"
write_config four "$CPU_ITEM" \
    'TOPPROCESSMEM=interval:1,maxrows:5,counter:pu,text:Top Memory,display:%1 (pid:%2) %3[1.1b]B' \
    'TOPPROCESSPF=interval:1,maxrows:5,text:Top Faults,display:%1 (pid:%2) %3' \
    'PROCESSMEM=interval:1,key:orvane,text:Orvane,display:%1[1.1b]B %4%'

start() { # folder
    (cd "$WORK/$1" && XDG_CONFIG_HOME="$WORK/$1/xdg" XDG_STATE_HOME="$WORK/$1/state" LC_ALL=C.UTF-8 \
        exec "$BIN" -console -ini="$WORK/$1/orvane.ini" >"$WORK/$1/out" 2>&1) &
    echo $!
}
# start runs in a subshell of its own here: the caller keeps the pids for the clean-up.
ALONE=$(start alone)
FOUR=$(start four)
PIDS+=("$ALONE" "$FOUR")


sleep 3
for p in $ALONE $FOUR; do
    kill -0 "$p" 2>/dev/null || { echo "a program ended early:"; cat "$WORK/alone/out" "$WORK/four/out"; exit 1; }
done
a0=$(cpu_seconds "$ALONE"); f0=$(cpu_seconds "$FOUR")
sleep "$SECS"
a1=$(cpu_seconds "$ALONE"); f1=$(cpu_seconds "$FOUR")

procs=$(ls /proc | grep -c '^[0-9]')
echo "process items for $SECS s, $procs processes, $(nproc) cores:"
awk -v a0="$a0" -v a1="$a1" -v f0="$f0" -v f1="$f1" -v s="$SECS" 'BEGIN {
    a = a1 - a0; f = f1 - f0
    printf "TOPPROCESSCPU alone   cpu %7.3f s  (%5.1f ms a second)\n", a, a * 1000 / s
    printf "all four items        cpu %7.3f s  (%5.1f ms a second)\n", f, f * 1000 / s
    if (a > 0) printf "ratio four/alone: %.2f\n", f / a
}'
echo "last refresh of the four items:"
awk 'BEGIN { RS = ""; } { last = $0 } END { print last }' "$WORK/four/out"
