#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run --Werror --style=file "${files[@]}"
echo "Format check passed (${#files[@]} files)."
