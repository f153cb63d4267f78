#!/bin/bash
# Cost of the running program next to conky. Under a private Xvfb display (with openbox) it runs
# Orvane's window with the built-in configuration and conky with a configuration that shows the
# same facts (CPU, top CPU process, memory, top memory process, page faults, the root file system
# with its I/O), both refreshing every second, for the same time; then it prints both processes'
# CPU seconds, their ratio, and resident (RSS), proportional (PSS) and private memory.
#   bench/side_by_side.sh [path/to/orvane] [seconds]
set -euo pipefail
BIN=$(readlink -f "${1:-build/src/orvane}")
SECS=${2:-60}
[ -x "$BIN" ] || { echo "no program at $BIN (build first)"; exit 1; }

SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
need=()
command -v conky >/dev/null || need+=(conky-std)
command -v Xvfb >/dev/null || need+=(xvfb)
command -v openbox >/dev/null || need+=(openbox)
if [ ${#need[@]} -gt 0 ]; then
    echo "side_by_side: installing ${need[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

. "$(dirname "$(readlink -f "$0")")/process_runs.sh"

# A display of Xvfb's own choosing, so that runs side by side never collide.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 3>"$WORK/display" &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(tr -d '\n' < "$WORK/display")"
openbox >/dev/null 2>&1 &
PIDS+=($!)
sleep 1

# Orvane from a folder of its own: with no configuration there it writes and shows the built-in one.
mkdir -p "$WORK/orvane" "$WORK/xdg"
cp "$BIN" "$WORK/orvane/orvane"
(cd "$WORK/orvane" && XDG_CONFIG_HOME="$WORK/xdg" HOME="$WORK" LC_ALL=C.UTF-8 exec ./orvane \
    >"$WORK/orvane.out" 2>&1) &
ORVANE=$!
PIDS+=($ORVANE)

# conky with the same facts. It has no page-fault variable, so a small Lua function reads
# /proc/vmstat once a second (as cheap as conky's own readers).
cat > "$WORK/faults.lua" <<'LUA'
local last, lastTime = nil, nil
function conky_faults()
    local f = io.open("/proc/vmstat")
    if not f then return "?" end
    local total, major = 0, 0
    for line in f:lines() do
        local k, v = line:match("^(%S+) (%d+)$")
        if k == "pgfault" then total = tonumber(v) elseif k == "pgmajfault" then major = tonumber(v) end
    end
    f:close()
    local now = os.time()
    local out = "?"
    if last and now > lastTime then
        out = string.format("Tot: %d, Hrd: %d", (total - last[1]) / (now - lastTime), (major - last[2]) / (now - lastTime))
    end
    last, lastTime = {total, major}, now
    return out
end
LUA
cat > "$WORK/conky.conf" <<CONF
conky.config = {
    out_to_x = true, out_to_console = false, own_window = true, own_window_type = 'normal',
    update_interval = 1, double_buffer = true, use_xft = true, font = 'DejaVu Sans:size=10',
    minimum_width = 340, alignment = 'top_right', background = false, top_cpu_separate = false,
    lua_load = '$WORK/faults.lua',
};
conky.text = [[
Orvane
Cpu  Tot: \${cpu cpu0}%, Q: \${running_processes}
Top Cpu  \${top name 1} (pid:\${top pid 1}) \${top cpu 1}%
Physical Ram  \${mem} / \${memmax}
Top Memory  \${top_mem name 1} (pid:\${top_mem pid 1}) \${top_mem mem_res 1}
Page Faults/sec  \${lua faults}
Drive /:  \${fs_used /} / \${fs_size /} (\${fs_type /})
 r: \${diskio_read}, w: \${diskio_write}
]];
CONF
conky -c "$WORK/conky.conf" >"$WORK/conky.out" 2>&1 &
CONKY=$!
PIDS+=($CONKY)

kib() { awk -v k="$2" '$1 == k":" { s += $2 } END { print s + 0 }' "/proc/$1/$3"; }
private_kib() { awk '$1 ~ /^Private_(Clean|Dirty):$/ { s += $2 } END { print s + 0 }' "/proc/$1/smaps_rollup"; }

sleep 3
for p in $ORVANE $CONKY; do
    kill -0 "$p" 2>/dev/null || { echo "a program ended early:"; cat "$WORK/orvane.out" "$WORK/conky.out"; exit 1; }
done
o0=$(cpu_seconds $ORVANE); c0=$(cpu_seconds $CONKY)
sleep "$SECS"
o1=$(cpu_seconds $ORVANE); c1=$(cpu_seconds $CONKY)

report() { # name pid cpu0 cpu1
    printf '%-7s cpu %7.3f s   rss %7d KiB   pss %7d KiB   private %7d KiB\n' "$1" \
        "$(awk -v a="$3" -v b="$4" 'BEGIN { print b - a }')" "$(kib "$2" VmRSS status)" \
        "$(kib "$2" Pss smaps_rollup)" "$(private_kib "$2")"
}
echo "side by side for $SECS s on $(nproc) cores:"
report orvane $ORVANE "$o0" "$o1"
report conky $CONKY "$c0" "$c1"
awk -v o0="$o0" -v o1="$o1" -v c0="$c0" -v c1="$c1" 'BEGIN {
    if (c1 - c0 > 0) printf "cpu ratio orvane/conky: %.2f\n", (o1 - o0) / (c1 - c0)
    else print "cpu ratio orvane/conky: conky used no measurable CPU" }'
