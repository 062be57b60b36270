#!/usr/bin/env bash
# Compares the 16-bit raster engine with Mesa's software renderer (OSMesa on llvmpipe, one
# thread, RGB 565) on the same two triangle workloads, measured in the same run:
#   screen-filling flat triangles (goal: at least 5 x llvmpipe's pixel rate) and
#   100 000 small Gouraud triangles of 55 pixels on both sides (goal: at least 20 x its
#   triangle rate), scattered and in mesh order;
# then the small triangles once more with every thread on both sides: llvmpipe with
# LP_NUM_THREADS = nproc, the engine drawing through its bands on its whole worker pool
# (NERIX_THREADS, default the hardware's), neither pinned (goal: at least 20 x).
# The engine's main lines draw the small triangles in runs through DrawCornerRun from corner
# records made before the timed loop, as the frame pipeline draws them; the lines labelled
# "DrawFace" go through the face records and their vertices, as faces without corner records
# are drawn.
# Every figure is the median of interleaved repetitions (bench_ratio.h's defaults).
# Usage: bash bench/osmesa_compare.sh [BUILD_DIR] [CPU]   (defaults: build, and the core that
# bench/idle_core.sh finds most idle at run time)
# BUILD_DIR should be a Release build configured with -DNERIX_BENCHMARKS=ON; figures from
# other build types are not comparable. The engine also runs its mesh-order variant of the
# small triangles beside the scattered ones.
# Installs libosmesa6-dev when it is missing (Debian) and compiles the C program itself.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cpu=${2:-$(bash "$top/bench/idle_core.sh")}
echo "pinned to CPU $cpu" >&2
case "$build" in /*) ;; *) build="$top/$build" ;; esac

if ! dpkg -s libosmesa6-dev >/dev/null 2>&1; then
  echo "installing libosmesa6-dev" >&2
  if [ "$(id -u)" = 0 ]; then apt-get update -qq && apt-get install -y -qq libosmesa6-dev >/dev/null
  else sudo apt-get update -qq && sudo apt-get install -y -qq libosmesa6-dev >/dev/null; fi
fi

bench="$build/bench/bench_raster"
[ -x "$bench" ] || cmake --build "$build" --target bench_raster
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/osmesa_bench" "$top/bench/osmesa/osmesa_bench.c" -lOSMesa

# llvmpipe runs three times, two before the engine's runs and one after, and each of its
# figures is the median of the three, as the engine's are medians of its repetitions: a busy
# spell of the machine then weighs on both sides alike.
median3() {  # the median of each field over three runs' files, line by line
  paste -d' ' "$1" "$2" "$3" | awk '{ n = NF / 3; printf "%s", $1
    for (i = 2; i <= n; ++i) { a = $i; b = $(i + n); c = $(i + 2 * n)
      m = (a <= b) ? ((b <= c) ? b : (a <= c ? c : a)) : ((a <= c) ? a : (b <= c ? c : b))
      printf " %s", m }
    printf "\n" }'
}
# One core for both: llvmpipe with a single rasteriser thread, the engine pinned likewise.
mesa1() { LP_NUM_THREADS=1 GALLIUM_DRIVER=llvmpipe taskset -c "$cpu" "$work/osmesa_bench"; }
mesa1 > "$work/mesa1.txt"
mesa1 > "$work/mesa2.txt"
taskset -c "$cpu" "$bench" --benchmark_min_time=0.5 \
  --benchmark_filter='BM_DrawFilled_ScreenFilling|BM_Draw(FilledGouraud|Corners)_SmallTriangles(MeshOrder)?$' \
  --benchmark_out="$work/nerix.csv" --benchmark_out_format=csv >/dev/null 2>&1
mesa1 > "$work/mesa3.txt"
median3 "$work/mesa1.txt" "$work/mesa2.txt" "$work/mesa3.txt" > "$work/mesa.txt"
# Every thread: llvmpipe's rasteriser threads and the engine's pool, on all the cores.
threads=$(nproc)
mesaAll() { LP_NUM_THREADS=$threads GALLIUM_DRIVER=llvmpipe "$work/osmesa_bench"; }
mesaAll > "$work/mesa_all1.txt"
mesaAll > "$work/mesa_all2.txt"
"$bench" --benchmark_min_time=0.5 \
  --benchmark_filter='BM_Draw(FilledGouraud|Corners)_SmallTriangles(MeshOrder)?AllThreads' \
  --benchmark_out="$work/nerix_all.csv" --benchmark_out_format=csv >/dev/null 2>&1
mesaAll > "$work/mesa_all3.txt"
median3 "$work/mesa_all1.txt" "$work/mesa_all2.txt" "$work/mesa_all3.txt" > "$work/mesa_all.txt"

rate() {  # median items_per_second of a benchmark's repetitions in a CSV (default the one-core run's)
  awk -F, -v n="\"$1_median\"" '/^name,/ { for (i = 1; i <= NF; ++i) if ($i == "items_per_second") c = i }
                           $1 == n { print $c }' "${2:-$work/nerix.csv}"
}
mesa() { awk -v n="$1" -v f="$2" '$1 == n { print $f }' "${3:-$work/mesa.txt}"; }

flat_n=$(rate BM_DrawFilled_ScreenFilling)
small_n=$(rate BM_DrawCorners_SmallTriangles)
mesh_n=$(rate BM_DrawCorners_SmallTrianglesMeshOrder)
small_f=$(rate BM_DrawFilledGouraud_SmallTriangles)
mesh_f=$(rate BM_DrawFilledGouraud_SmallTrianglesMeshOrder)
flat_m=$(mesa flat_screen_filling 3)
small_m=$(mesa gouraud_small_scattered 2)
mesh_m=$(mesa gouraud_small_mesh_order 2)
small_all_n=$(rate BM_DrawCorners_SmallTrianglesAllThreads/real_time "$work/nerix_all.csv")
mesh_all_n=$(rate BM_DrawCorners_SmallTrianglesMeshOrderAllThreads/real_time "$work/nerix_all.csv")
small_all_f=$(rate BM_DrawFilledGouraud_SmallTrianglesAllThreads/real_time "$work/nerix_all.csv")
mesh_all_f=$(rate BM_DrawFilledGouraud_SmallTrianglesMeshOrderAllThreads/real_time "$work/nerix_all.csv")
small_all_m=$(mesa gouraud_small_scattered 2 "$work/mesa_all.txt")
mesh_all_m=$(mesa gouraud_small_mesh_order 2 "$work/mesa_all.txt")

printf '%-56s %16s %16s %8s %6s\n' workload nerix llvmpipe ratio goal
line() { awk -v w="$1" -v a="$2" -v b="$3" -v g="$4" -v u="$5" \
  'BEGIN { printf "%-56s %12.4g %s %12.4g %s %7.2fx %5sx\n", w, a, u, b, u, a / b, g }'; }
line "screen-filling flat triangles (pixels/s)" "$flat_n" "$flat_m" 5 "p/s"
line "100000 small Gouraud, scattered (tri/s)" "$small_n" "$small_m" 20 "t/s"
line "100000 small Gouraud, mesh order (tri/s)" "$mesh_n" "$mesh_m" 20 "t/s"
line "small Gouraud, scattered, $threads threads (tri/s)" "$small_all_n" "$small_all_m" 20 "t/s"
line "small Gouraud, mesh order, $threads threads (tri/s)" "$mesh_all_n" "$mesh_all_m" 20 "t/s"
line "  DrawFace: small Gouraud, scattered (tri/s)" "$small_f" "$small_m" - "t/s"
line "  DrawFace: small Gouraud, mesh order (tri/s)" "$mesh_f" "$mesh_m" - "t/s"
line "  DrawFace: small Gouraud, scattered, $threads threads (tri/s)" "$small_all_f" "$small_all_m" - "t/s"
line "  DrawFace: small Gouraud, mesh order, $threads threads (tri/s)" "$mesh_all_f" "$mesh_all_m" - "t/s"
echo "pixels of one scattered triangle: llvmpipe $(mesa coverage 2), the engine 55"
