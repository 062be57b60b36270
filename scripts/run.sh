#!/usr/bin/env bash
# Builds Nerix and starts the main program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Until the viewer exists: write a small world-style chunk file and show its chunk tree.
"$top/build/apps/nvetool/nvetool" sample "$top/build/sample.nve"
"$top/build/apps/nvetool/nvetool" dump "$top/build/sample.nve"
