#!/usr/bin/env bash
# Builds the threaded render tests with ThreadSanitizer (build-tsan) and runs them: the worker
# pool, the banded frames, the programs that draw on several threads and the world load's
# parallel parsing. Only the test
# programs these need are built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build-tsan"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNERIX_TSAN=ON \
    -DNERIX_BENCHMARKS=OFF
fi
cmake --build "$dir" -j "$(nproc)" --target test_threads test_render test_world
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Several threads even on a small machine: the pool never starts more than the hardware has.
export NERIX_THREADS=8
"$dir/tests/test_threads" --gtest_filter='BandIdentity*:WorkerPool*:MultimediaTimer*'
"$dir/tests/test_render" --gtest_filter='NvetoolRender.ThreadsAndFramesOptions:Pipeline*:RealModels*:CornerPath*:FaceOrderList*'
"$dir/tests/test_world" --gtest_filter='ParallelLoad*'
echo "Threaded tests passed under ThreadSanitizer."
