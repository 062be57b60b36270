#!/usr/bin/env bash
# Builds Nerix and starts the world viewer on the sample world that the build generates
# (build/assets/sample.nve), or on the world or 3DS file given as the first argument.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
file=$(realpath "${1:-$top/build/assets/sample.nve}")
# The viewer writes its log "nerix.log" into the current directory: keep it in build/.
cd "$top/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # A machine without a desktop (a server, a container): the viewer still starts, on a
  # virtual X display, so the command shows it builds and runs; stop it with Ctrl+C.
  echo "run.sh: no display found; starting nveview on a virtual X display (Xvfb). Stop with Ctrl+C." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x16" ./apps/nveview/nveview "$file"
fi
exec ./apps/nveview/nveview "$file"
