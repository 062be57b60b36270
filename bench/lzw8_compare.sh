#!/usr/bin/env bash
# Measures LZW8 against Debian's compress (ncompress) and gzip -1 on the same three inputs in
# one run, and prints sizes, speeds and the speed ratios LZW8 / compress.
#   bench/lzw8_compare.sh [BUILD_DIR] [REPEATS]
# BUILD_DIR defaults to build/ (a RelWithDebInfo build with benchmarks); each external
# command runs REPEATS times (default 5) and its fastest run counts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
repeats=${2:-5}
bench=$build/bench/bench_lzw8
for tool in compress gzip awk; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install ncompress gzip)" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "missing $bench: build with bash scripts/build.sh build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-inputs="$work"
inputs="picture code run"

# Fastest wall time in seconds of REPEATS runs of a command (output discarded).
best_seconds() {
  local best="" start end t
  for _ in $(seq "$repeats"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true   # compress exits 2 when it cannot shrink a file
    end=$(date +%s%N)
    t=$((end - start))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.6f", ns / 1e9 }'
}
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / s / 1e6 }'; }
size() { stat -c %s "$1"; }

# LZW8 speeds from the benchmark (bytes_per_second of each Pack/NAME and Unpack/NAME).
"$bench" --benchmark_format=csv --benchmark_min_time=0.5s 2>/dev/null >"$work/lzw8.csv" ||
  "$bench" --benchmark_format=csv --benchmark_min_time=0.5 2>/dev/null >"$work/lzw8.csv"
lzw8_rate() {
  awk -F, -v name="\"$1\"" '$1 == name { printf "%.1f", $6 / 1e6 }' "$work/lzw8.csv"
}

printf '%-8s %9s | %-27s | %-27s | %-27s | %s\n' "input" "bytes" \
  "LZW8 ratio pack unpack" "compress ratio pack unpack" "gzip -1 ratio pack unpack" "LZW8/compress pack unpack"
for name in $inputs; do
  in=$work/$name.bin
  bytes=$(size "$in")
  compress -c "$in" >"$work/$name.Z" 2>/dev/null || true
  gzip -1 -c "$in" >"$work/$name.gz"
  lz_pack=$(lzw8_rate "Pack/$name");   lz_unpack=$(lzw8_rate "Unpack/$name")
  z_pack=$(mbps "$bytes" "$(best_seconds compress -c "$in")")
  z_unpack=$(mbps "$bytes" "$(best_seconds compress -dc "$work/$name.Z")")
  g_pack=$(mbps "$bytes" "$(best_seconds gzip -1 -c "$in")")
  g_unpack=$(mbps "$bytes" "$(best_seconds gzip -dc "$work/$name.gz")")
  ratio() { awk -v a="$bytes" -v b="$(size "$1")" 'BEGIN { printf "%.2f", a / b }'; }
  rel() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  printf '%-8s %9d | %6s %9s %10s | %6s %9s %10s | %6s %9s %10s | %6s %6s\n' "$name" "$bytes" \
    "$(ratio "$work/$name.lzw8")" "$lz_pack" "$lz_unpack" \
    "$(ratio "$work/$name.Z")" "$z_pack" "$z_unpack" \
    "$(ratio "$work/$name.gz")" "$g_pack" "$g_unpack" \
    "$(rel "$lz_pack" "$z_pack")" "$(rel "$lz_unpack" "$z_unpack")"
done
echo "ratio = plain bytes / packed bytes; speeds in MB/s (10^6 bytes) of plain data"
