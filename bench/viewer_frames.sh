#!/usr/bin/env bash
# Frames the viewer shows per second on the sample world while the picture changes on every
# 50 ms tick (the camera turns a little each tick, as a slow drag would turn it), in two runs
# of the same build:
#  - "render thread": the viewer as it runs, each tick's frame drawn on its render thread and
#    shown when done;
#  - "window thread": each change drawn and shown at once on the window's own thread (Tick), as
#    the viewer drew before it had a render thread.
# A small driver is built here against the viewer's library, with the compile and link lines
# of the nveview target taken from the build folder's build.ninja. Offscreen: no display needed.
# Usage: bash bench/viewer_frames.sh [BUILD_DIR] [SECONDS]   (default: build, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${1:-build}
seconds=${2:-10}
sample="$build/assets/sample.nve"
ninja_file="$build/build.ninja"
[ -r "$sample" ] && [ -r "$ninja_file" ] || { echo "viewer_frames: build nveview and the sample world first" >&2; exit 1; }
sample=$(realpath "$sample")

# The variables of one build statement of build.ninja (the indented lines after it).
block() {
  awk -v head="$1" '
    index($0, head) == 1 { on = 1; next }
    on && /^  / { print; next }
    on { exit }' "$ninja_file"
}
var() { sed -n "s/^  $1 = //p"; }
compile=$(block "build apps/nveview/CMakeFiles/nveview.dir/main.cpp.o:")
link=$(block "build apps/nveview/nveview:")
[ -n "$compile" ] && [ -n "$link" ] || { echo "viewer_frames: the nveview target is not in $ninja_file" >&2; exit 1; }
defines=$(var DEFINES <<<"$compile")
includes=$(var INCLUDES <<<"$compile")
link_flags=$(var LINK_FLAGS <<<"$link")
libraries=$(var LINK_LIBRARIES <<<"$link")
# The viewer's own folder, whatever the target's include list says.
includes="-I$top/apps/nveview $includes"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/frames.cpp" <<'CPP'
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main_window.h"
#include "profile.h"
#include "vector/vector_world.h"
#include "view_navigation.h"
#include "viewer_dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  const bool onWindowThread = std::strcmp(argv[1], "window") == 0;
  const double seconds = std::atof(argv[3]);
  NQtViewerDialogs dialogs;
  NPlacement placements[kPlacementCount];
  viewer::ReadPlacements(placements);
  NViewerWindow window(dialogs, placements);
  if (!window.Start()) return 1;
  window.show();
  window.OpenFromCommandLine(argv[2]);
  QTimer change;
  change.setTimerType(Qt::PreciseTimer);
  change.setInterval(50);
  QObject::connect(&change, &QTimer::timeout, [&] {
    NViewerDocument& doc = window.Doc();
    if (!doc.world || !doc.world->Camera()) return;
    doc.AwaitFrame();  // as every edit does
    viewer::Orbit(doc.world->Camera(), window.ViewCentre(), 2, 0);
    doc.ObjectsChanged();
    if (onWindowThread) window.Tick();
  });
  change.start();
  int firstFrames = 0;
  QElapsedTimer clock;
  // One second to settle, then the measured time.
  QTimer::singleShot(1000, [&] {
    firstFrames = window.FramesDrawn();
    clock.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
      const double elapsed = clock.nsecsElapsed() * 1e-9;
      std::printf("%.2f\n", (window.FramesDrawn() - firstFrames) / elapsed);
      app.quit();
    });
  });
  const int result = app.exec();
  window.Shutdown();
  return result;
}
CPP
# shellcheck disable=SC2086
g++ -std=c++20 -O2 -fPIC $defines $includes "$work/frames.cpp" -o "$work/frames" \
  $link_flags $(cd "$build" && for l in $libraries; do case $l in /*) echo "$l" ;; -*) echo "$l" ;; *) echo "$PWD/$l" ;; esac; done)

mkdir -p "$work/config/Nerix"
printf '[ZUDura32%%20Viewer]\nMainWindow=0 0 1000 800\n' >"$work/config/Nerix/nveview.ini"
run() { env XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$work/frames" "$1" "$sample" "$seconds"; }
threaded=$(run thread)
inline=$(run window)
echo "frames shown per second at 1000 x 800 on the sample world, a change every 50 ms tick, over ${seconds} s:"
echo "  render thread: ${threaded}"
echo "  window thread: ${inline}"
echo "  ratio $(awk -v a="$threaded" -v b="$inline" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}') (target about 1)"
