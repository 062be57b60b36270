#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side.
#   fuzz/run.sh SECONDS [TARGET...]      (targets: the fuzz_*.cpp names without "fuzz_")
# Corpora grow in fuzz/out/corpus/TARGET; findings land in fuzz/out/crashes/TARGET.
# Real sample files from ../shared/fixtures join the seeds when that folder exists.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}; shift || true
build=$top/build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNERIX_FUZZ=ON
fi
cmake --build "$build" -j "$(nproc)"
out=$top/fuzz/out
mkdir -p "$out/seeds" "$out/corpus" "$out/crashes" "$out/logs"
"$build/fuzz/make_seeds" "$out/seeds"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$top"/fuzz/fuzz_*.cpp; do n=$(basename "$f" .cpp); targets+=("${n#fuzz_}"); done
fi
fixtures=$top/../shared/fixtures
declare -A dict=([chunk_stream]=chunk [objects]=chunk [world]=chunk [render]=chunk [lzw8]=lzw8 [3ds]=3ds [pcx]=pcx [palette]=palette [wav]=wav)
declare -A extra=([3ds]=3ds [pcx]=pcx)

export NERIX_MAX_MEMORY=${NERIX_MAX_MEMORY:-256M}
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/crashes/$t"
  # A 1 GiB request from a small input is a finding: malloc is limited below it, the readers'
  # budget (NERIX_MAX_MEMORY, below) lower still, so anything the budget misses shows here.
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=1536 -malloc_limit_mb=768
        -artifact_prefix="$out/crashes/$t/" -print_final_stats=1)
  d=${dict[$t]:-}
  [ -n "$d" ] && [ -f "$top/fuzz/dict/$d.dict" ] && args+=(-dict="$top/fuzz/dict/$d.dict")
  seeds=("$out/corpus/$t")
  [ -d "$out/seeds/$t" ] && seeds+=("$out/seeds/$t")
  e=${extra[$t]:-}
  [ -n "$e" ] && [ -d "$fixtures/$e" ] && seeds+=("$fixtures/$e")
  echo "fuzz_$t for ${seconds}s"
  (cd "$out" && "$build/fuzz/fuzz_$t" "${args[@]}" "${seeds[@]}" > "$out/logs/$t.log" 2>&1; echo "fuzz_$t exit $?" >> "$out/logs/$t.log") &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for t in "${targets[@]}"; do
  tail -n 12 "$out/logs/$t.log" | grep -E "stat::number_of_executed_units|exit|ERROR|SUMMARY" | sed "s/^/$t: /" || true
done
exit $status
