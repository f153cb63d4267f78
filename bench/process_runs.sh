# Sourced by the whole-process benchmarks that run programs side by side: a scratch folder
# WORK, the list PIDS of processes to end on exit (killed and waited for, then WORK removed),
# and cpu_seconds PID, the processor time a process has used so far.
WORK=$(mktemp -d)
PIDS=()
process_runs_cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap process_runs_cleanup EXIT
# The sum over the process's threads of their time on a processor (schedstat, nanoseconds):
# finer than the clock ticks of /proc/PID/stat, which at 10 ms make a tenth of a second of
# work uncertain by a tenth. Threads that ended are not counted; the programs measured here
# keep theirs.
cpu_seconds() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.3f", s / 1e9 }'; }
