#!/usr/bin/env bash
# Prints the frame figures of the shaded sphere (bench_render's RenderSphere, unculled) as the
# ratios they are judged by, every figure the median of interleaved repetitions in one run:
#   the 100 000- and 1 000 000-face frames on one thread, pinned to an idle core
#   (goals: at most 3 ms and 30 ms);
#   the 1M frame on 1, 2, 4, 8 and all the pool's threads, unpinned, each against the one-
#   thread frame of the same run (goal: 8 threads at least 4 x faster than 1) and against the
#   memory floor of the same thread count, a copy of 256 MB split as the frame's work is
#   (MemcpyFloor; moonshot: within 1.5 x of it).
# Usage: bash bench/render_threads.sh [BUILD_DIR] [CPU] [REPETITIONS]   (defaults: build, the
# core bench/idle_core.sh finds most idle at run time, 7). BUILD_DIR should be a Release build
# configured with -DNERIX_BENCHMARKS=ON; figures from other build types are not comparable.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cpu=${2:-$(bash "$top/bench/idle_core.sh")}
reps=${3:-7}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
bench="$build/bench/bench_render"
[ -x "$bench" ] || cmake --build "$build" --target bench_render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "one-thread frames pinned to CPU $cpu; the thread sweep unpinned on $(nproc) processors" >&2

run() {  # run OUT FILTER [taskset args...]
  local out=$1 filter=$2
  shift 2
  "$@" "$bench" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_color=false >"$out" 2>/dev/null
}
run "$work/one.txt" 'RenderSphere/faces:(100000|1000000)/cull:0/classic:0/threads:1/' taskset -c "$cpu"
run "$work/sweep.txt" 'RenderSphere/faces:1000000/cull:0/classic:0/|MemcpyFloor/'

# The console table, not CSV: Google Benchmark's CSV writer refuses runs whose counters differ
# (the frames count faces drawn, the copies bytes).
ms() {  # the median real time in ms of a benchmark in a console table
  awk -v n="$1/real_time_median" '
    $1 == n { v = $2; unit = $3
              if (unit == "us") v /= 1000; else if (unit == "ns") v /= 1e6; else if (unit == "s") v *= 1000
              print v }' "$2"
}
line() { awk -v w="$1" -v a="$2" -v r="$3" -v g="$4" 'BEGIN { printf "%-44s %9.2f ms %9s %s\n", w, a, r, g }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

printf '%-44s %12s %9s %s\n' frame time ratio goal
line "100000 faces, 1 thread, pinned" "$(ms RenderSphere/faces:100000/cull:0/classic:0/threads:1 "$work/one.txt")" - "<= 3 ms"
line "1000000 faces, 1 thread, pinned" "$(ms RenderSphere/faces:1000000/cull:0/classic:0/threads:1 "$work/one.txt")" - "<= 30 ms"
one=$(ms RenderSphere/faces:1000000/cull:0/classic:0/threads:1 "$work/sweep.txt")
echo "1000000 faces by threads (speed-up against 1 thread; frame against the memcpy floor):"
for t in 1 2 4 8 0; do
  f=$(ms "RenderSphere/faces:1000000/cull:0/classic:0/threads:$t" "$work/sweep.txt")
  floor=$(ms "MemcpyFloor/threads:$t" "$work/sweep.txt")
  label="threads:$t"
  [ "$t" = 0 ] && label="threads:all"
  goal=""
  [ "$t" = 8 ] && goal=">= 4x [6x], floor <= 1.5x"
  printf '  %-12s %9.2f ms  %8s  floor %7.2f ms %8s  %s\n' "$label" "$f" "$(ratio "$one" "$f")" \
    "$floor" "$(ratio "$f" "$floor")" "$goal"
done
