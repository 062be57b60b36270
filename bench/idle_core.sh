#!/usr/bin/env bash
# Prints the number of the processor that was the most idle over a short sample (default
# 0.5 s), among those this process may run on, so that a comparison script can pin both sides
# to one quiet core chosen at run time rather than to a fixed one that may be busy:
#   cpu=$(bash bench/idle_core.sh [SECONDS]); taskset -c "$cpu" ...
# Falls back to 0 when /proc/stat cannot be read.
set -euo pipefail
sample=${1:-0.5}
allowed=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //') || allowed=""
snapshot() { grep -E '^cpu[0-9]+ ' /proc/stat 2>/dev/null || true; }
first=$(snapshot)
sleep "$sample"
second=$(snapshot)
[ -n "$first" ] && [ -n "$second" ] || { echo 0; exit 0; }
# Expands "0-3,8,10-11" into a space-separated list for awk.
expand() {
  local out="" part
  IFS=',' read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then out="$out $(seq -s ' ' "${part%-*}" "${part#*-}")"; else out="$out $part"; fi
  done
  echo "$out"
}
awk -v allowed="$(expand "$allowed")" '
  BEGIN { n = split(allowed, list, " "); for (i = 1; i <= n; ++i) ok[list[i]] = 1 }
  # Fields: user nice system idle iowait irq softirq steal ...; idle time is idle + iowait.
  FNR == NR { id = substr($1, 4); t = 0; for (i = 2; i <= NF; ++i) t += $i; total[id] = t; idle[id] = $5 + $6; next }
  {
    id = substr($1, 4); t = 0; for (i = 2; i <= NF; ++i) t += $i
    if (n > 0 && !(id in ok)) next
    dt = t - total[id]; di = $5 + $6 - idle[id]
    share = dt > 0 ? di / dt : 0
    if (best == "" || share > bestShare) { best = id; bestShare = share }
  }
  END { print (best == "" ? 0 : best) }
' <(echo "$first") <(echo "$second")
