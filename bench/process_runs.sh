# Sourced by the whole-process benchmarks that run programs side by side: a scratch folder
# WORK, the list PIDS of processes to end on exit (killed and waited for, then WORK removed),
# and cpu_seconds PID, the user plus system time a process has used so far.
WORK=$(mktemp -d)
PIDS=()
process_runs_cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap process_runs_cleanup EXIT
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ split($0, a, ") "); split(a[2], f, " "); printf "%.2f", (f[12] + f[13]) / hz }' "/proc/$1/stat"; }
