#!/usr/bin/env bash
# Measures LZW8 against Debian's compress (ncompress) and gzip -1 on the same three inputs in
# one run, and prints sizes, speeds and the speed ratios LZW8 / compress.
#   bench/lzw8_compare.sh [BUILD_DIR] [REPEATS]
# BUILD_DIR defaults to build/ (a RelWithDebInfo build with benchmarks). Everything runs
# pinned to the core that is most idle when the script starts (bench/idle_core.sh). Each
# measurement (the LZW8 benchmark, and every external command on every input) runs REPEATS
# times (default 5), the rounds visiting them in a new random order each time, and the
# fastest run of each counts. The benchmark times packing in memory only, so each external
# command is also run on an empty input in the same rounds and that fastest time (starting
# the pinned process, loading it, exiting) is taken off its times: both sides then count
# only the work on the bytes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
repeats=${2:-5}
bench=$build/bench/bench_lzw8
for tool in compress gzip awk shuf taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install ncompress gzip)" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "missing $bench: build with bash scripts/build.sh build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-inputs="$work"
inputs="picture code run"

cpu=$(bash "$top/bench/idle_core.sh")
echo "pinned to cpu $cpu"
pin() { taskset -c "$cpu" "$@"; }

# Wall time in nanoseconds of one run of a command (output discarded).
run_ns() {
  local start end
  start=$(date +%s%N)
  pin "$@" >/dev/null 2>&1 || true   # compress exits 2 when it cannot shrink a file
  end=$(date +%s%N)
  echo $((end - start))
}

: >"$work/empty.bin"
for name in $inputs empty; do
  compress -c "$work/$name.bin" >"$work/$name.Z" 2>/dev/null || true
  gzip -1 -c "$work/$name.bin" >"$work/$name.gz"
done

# Every measurement is a key; best[key] keeps its fastest run.
declare -A best
keys=(lzw8)
for name in $inputs empty; do keys+=("z_pack/$name" "z_unpack/$name" "g_pack/$name" "g_unpack/$name"); done
measure() {
  local key=$1 name=${1#*/} t
  case $key in
    lzw8)
      # LZW8 speeds from the benchmark (bytes_per_second of each Pack/NAME and Unpack/NAME);
      # every round's rates are kept and the best of each counts.
      # Only the packer as callers run it (Pack/NAME, not the forced loops) and the unpacker.
      local only='^(Pack|Unpack)/'
      pin "$bench" --benchmark_filter="$only" --benchmark_format=csv --benchmark_min_time=0.3s \
        2>/dev/null >>"$work/lzw8.csv" ||
        pin "$bench" --benchmark_filter="$only" --benchmark_format=csv --benchmark_min_time=0.3 \
          2>/dev/null >>"$work/lzw8.csv"
      return ;;
    z_pack/*) t=$(run_ns compress -c "$work/$name.bin") ;;
    z_unpack/*) t=$(run_ns compress -dc "$work/$name.Z") ;;
    g_pack/*) t=$(run_ns gzip -1 -c "$work/$name.bin") ;;
    g_unpack/*) t=$(run_ns gzip -dc "$work/$name.gz") ;;
  esac
  if [ -z "${best[$key]:-}" ] || [ "$t" -lt "${best[$key]}" ]; then best[$key]=$t; fi
}
for _ in $(seq "$repeats"); do
  for key in $(printf '%s\n' "${keys[@]}" | shuf); do measure "$key"; done
done
# The command's fastest time less its fastest start-up (KEY on the empty input).
seconds() {
  awk -v ns="${best[$1]}" -v start="${best[${1%/*}/empty]}" 'BEGIN { printf "%.6f", (ns - start) / 1e9 }'
}
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / s / 1e6 }'; }
size() { stat -c %s "$1"; }
lzw8_rate() {
  awk -F, -v name="\"$1\"" '$1 == name && $6 > best { best = $6 }
    END { printf "%.1f", best / 1e6 }' "$work/lzw8.csv"
}

printf '%-8s %9s | %-27s | %-27s | %-27s | %s\n' "input" "bytes" \
  "LZW8 ratio pack unpack" "compress ratio pack unpack" "gzip -1 ratio pack unpack" "LZW8/compress pack unpack"
for name in $inputs; do
  in=$work/$name.bin
  bytes=$(size "$in")
  lz_pack=$(lzw8_rate "Pack/$name");   lz_unpack=$(lzw8_rate "Unpack/$name")
  z_pack=$(mbps "$bytes" "$(seconds "z_pack/$name")")
  z_unpack=$(mbps "$bytes" "$(seconds "z_unpack/$name")")
  g_pack=$(mbps "$bytes" "$(seconds "g_pack/$name")")
  g_unpack=$(mbps "$bytes" "$(seconds "g_unpack/$name")")
  ratio() { awk -v a="$bytes" -v b="$(size "$1")" 'BEGIN { printf "%.2f", a / b }'; }
  rel() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  printf '%-8s %9d | %6s %9s %10s | %6s %9s %10s | %6s %9s %10s | %6s %6s\n' "$name" "$bytes" \
    "$(ratio "$work/$name.lzw8")" "$lz_pack" "$lz_unpack" \
    "$(ratio "$work/$name.Z")" "$z_pack" "$z_unpack" \
    "$(ratio "$work/$name.gz")" "$g_pack" "$g_unpack" \
    "$(rel "$lz_pack" "$z_pack")" "$(rel "$lz_unpack" "$z_unpack")"
done
ms() { awk -v ns="${best[$1]}" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
echo "ratio = plain bytes / packed bytes; speeds in MB/s (10^6 bytes) of plain data"
echo "start-up taken off (ms): compress $(ms z_pack/empty), compress -d $(ms z_unpack/empty)," \
  "gzip $(ms g_pack/empty), gzip -d $(ms g_unpack/empty)"
