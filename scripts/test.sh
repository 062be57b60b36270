#!/usr/bin/env bash
# Builds Nerix and runs the whole test suite twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer included).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
jobs=$(nproc)
bash "$top/scripts/check_format.sh"

bash "$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$top/build" && ctest --output-on-failure -j "$jobs" --timeout 600)

bash "$top/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DNERIX_SANITIZE=ON -DNERIX_BENCHMARKS=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp:print_suppressions=0
(cd "$top/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 900)
bash "$top/scripts/test_threads_tsan.sh"
# The installation, the CMake package and the .deb (a build for /usr in build-package).
bash "$top/scripts/test_install.sh"
echo "All tests passed (plain and sanitized builds, installation and package)."
