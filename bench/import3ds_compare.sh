#!/usr/bin/env bash
# Import speed of Nerix's 3DS importer against lib3ds (lib3ds_file_load) and assimp
# (Assimp::Importer::ReadFile without post-processing), all in one process on the same large
# files. Installs lib3ds-dev and libassimp-dev when they are missing, builds Nerix's libraries
# in BUILD (default: build), then compiles and runs bench/import3ds_compare/compare.cpp.
#
#   bash bench/import3ds_compare.sh [BUILD] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
rounds=${2:-15}
case $build in /*) ;; *) build=$top/$build ;; esac

missing=()
for pkg in lib3ds-dev libassimp-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

bash "$top/scripts/build.sh" "$(realpath --relative-to="$top" "$build")" >/dev/null
out=$build/import3ds_compare
g++ -std=c++20 -O2 -DNDEBUG -I"$top" -I"$top/engine" "$top/bench/import3ds_compare/compare.cpp" \
  "$build/libnerix_engine3d.a" "$build/libnerix_base.a" -l3ds -lassimp -lpthread -o "$out"
"$out" "$rounds"
