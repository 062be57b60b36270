#!/usr/bin/env bash
# The viewer at rest and at start, on a private Xvfb display:
#  1. idle CPU of nveview showing the sample world in a 1000 x 800 window, over 10 s after it has
#     settled (user + system time of the process from /proc, as a share of one core);
#  2. start to first frame shown: from starting the program until its window is mapped, against
#     a bare Qt widget of the same size built here and measured the same way, in the same run
#     (median of 5 starts each). The viewer renders its first frame in its show event, before
#     the window maps (tests/nveview checks that a frame exists as soon as the window shows);
#     the paint that puts it on the screen follows the mapping as the bare widget's does. A
#     screen grab takes too long (about 0.3 s at this size) to time the picture itself.
# Usage: bash bench/viewer_idle.sh [BUILD_DIR]   (default: build; needs nveview and the sample
# world built, Xvfb, xwininfo, g++ and Qt 6 Widgets)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
viewer="$build/apps/nveview/nveview"
sample="$build/assets/sample.nve"
for need in Xvfb xwininfo g++ pkg-config; do
  command -v "$need" >/dev/null || { echo "viewer_idle: $need is not installed" >&2; exit 1; }
done
[ -x "$viewer" ] && [ -r "$sample" ] || { echo "viewer_idle: build nveview and the sample world first" >&2; exit 1; }
sample=$(realpath "$sample")

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "viewer_idle: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.025; done

# The bare widget: a QWidget of the same size, shown, nothing else.
cat >"$work/bare.cpp" <<'EOF'
#include <QApplication>
#include <QWidget>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setWindowTitle("bare widget");
  w.setGeometry(0, 0, 1000, 800);
  w.show();
  return app.exec();
}
EOF
g++ -std=c++20 -O2 -fPIC "$work/bare.cpp" -o "$work/bare" $(pkg-config --cflags --libs Qt6Widgets)

# The viewer's profile: its main window at 1000 x 800.
mkdir -p "$work/config/Nerix"
printf '[ZUDura32%%20Viewer]\nMainWindow=0 0 1000 800\n' >"$work/config/Nerix/nveview.ini"

now_ms() { date +%s%3N; }
# Starts a program, waits for its window to be mapped; prints the milliseconds it took.
start_ms() {
  local title=$1
  shift
  local t0 t1
  t0=$(now_ms)
  env DISPLAY="$display" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb "$@" \
    >>"$work/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 2000); do
    if xwininfo -display "$display" -name "$title" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      break
    fi
    sleep 0.005
  done
  t1=$(now_ms)
  echo $((t1 - t0))
}
stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

viewer_title="Nerix Vector Engine - sample.nve"
bare_times=""
viewer_times=""
for _ in 1 2 3 4 5; do
  bare_times+="$(start_ms "bare widget" "$work/bare")"$'\n'
  stop_app
  viewer_times+="$(start_ms "$viewer_title" "$viewer" "$sample")"$'\n'
  stop_app
done
bare=$(printf '%s' "$bare_times" | median)
first=$(printf '%s' "$viewer_times" | median)

# Idle CPU over 10 s.
start_ms "$viewer_title" "$viewer" "$sample" >/dev/null
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
a=$(ticks)
sleep 10
b=$(ticks)
stop_app
idle=$(awk -v d=$((b - a)) -v hz="$hz" 'BEGIN {printf "%.2f", d * 100.0 / (hz * 10)}')

echo "viewer idle at 1000 x 800 on the sample world: ${idle} % of a core over 10 s (target < 0.5 %)"
echo "start to first frame: viewer ${first} ms, bare Qt widget ${bare} ms, ratio $(awk -v a="$first" -v b="$bare" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}') (target <= 2)"
