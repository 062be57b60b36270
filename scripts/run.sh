#!/usr/bin/env bash
# Builds Nerix and starts the world viewer on the sample world that the build generates
# (build/assets/sample.nve), or on the world or 3DS file given as the first argument.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
file=$(realpath "${1:-$top/build/assets/sample.nve}")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to show the viewer on (set DISPLAY, or run under xvfb-run)" >&2
  exit 1
fi
# The viewer writes its log "nerix.log" into the current directory: keep it in build/.
cd "$top/build"
exec ./apps/nveview/nveview "$file"
