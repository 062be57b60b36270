#!/usr/bin/env bash
# Time from a sound played to NScope's trace of it, with a real PulseAudio server of this
# script's own (a null sink "nul" as the default sink), and the CPU NScope and NFlux use at
# their default sizes while they show what plays. Build first:
#   bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DNERIX_BENCHMARKS=ON
# Usage: bash bench/sound_latency.sh [BUILD_FOLDER]   (default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
for tool in pulseaudio paplay sox; do
  command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
dir=$(mktemp -d /tmp/nerix-latency-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -f "$dir/pulse/pid" ]; then kill "$(cat "$dir/pulse/pid")" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
cat >"$dir/nerix.pa" <<'PA'
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=nul
set-default-sink nul
set-default-source nul.monitor
PA
XDG_RUNTIME_DIR=$dir HOME=$dir pulseaudio -D -n -F "$dir/nerix.pa" --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=yes --log-target=file:$dir/pa.log
for _ in $(seq 100); do [ -S "$dir/pulse/native" ] && break; sleep 0.05; done
export PULSE_SERVER=unix:$dir/pulse/native QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$dir/config

echo "== sound handed to the server -> trace drawn (NScope on the monitor; median_ms is the"
echo "   figure, playback_ms the server's estimate of the playback buffer within it)"
(cd "$dir" && "$build/bench/bench_sound_latency" --benchmark_counters_tabular=true)

# CPU: each demo shows a looping tone from the server for 20 s; user + system time over
# wall time, as a share of one core.
sox -n -r 22000 -c 1 -b 16 "$dir/tone.wav" synth 60 sine 440 vol 0.5
paplay --latency-msec=20 -d nul "$dir/tone.wav" &
pids+=($!)
for demo in nscope/NScope nflux/NFlux; do
  (cd "$dir" && NERIX_SOUND_INPUT=monitor exec "$build/apps/$demo" >/dev/null 2>&1) &
  pid=$!
  pids+=($pid)
  sleep 2
  t0=$(awk '{print $14 + $15}' /proc/$pid/stat)
  sleep 20
  t1=$(awk '{print $14 + $15}' /proc/$pid/stat)
  kill -TERM $pid
  wait $pid || true
  hz=$(getconf CLK_TCK)
  echo "== CPU of $(basename $demo): $(awk -v a=$t0 -v b=$t1 -v hz=$hz 'BEGIN {printf "%.2f", (b - a) / hz / 20 * 100}') % of a core"
done
