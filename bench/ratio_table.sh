#!/usr/bin/env bash
# Runs cardfile_bench, search_bench and browse_bench at N cards, REPEATS
# times, and prints every ratio line of every run, then one line for each
# ratio with its figures in run order and their median. The load of the
# machine (uptime) is printed before each benchmark, as other work on the
# machine moves the figures. The benchmarks' own output is kept in the work
# folder's log.
#
# Usage: bench/ratio_table.sh BUILD_DIR N [REPEATS] [WORK_DIR]
#   BUILD_DIR  a Release build (its bin/ holds the benchmarks)
#   REPEATS    3 by default
#   WORK_DIR   a new folder under /tmp by default; removed at the end unless
#              given. search_bench makes its card file there once and uses
#              it again in the later repeats.
# Prefix with `taskset -c 0,1` for a two-core machine.
set -euo pipefail
build=$1 cards=$2 repeats=${3:-3}
bin=$build/bin
if [[ $# -ge 4 ]]; then
  work=$4
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/rizo3-ratios-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
# A run of the import at a million cards takes minutes: one run of each
# import within a repeat there.
runs=3
((cards > 200000)) && runs=1
log=$work/benchmarks.log
ratios=$work/ratios.txt
: >"$ratios"

bench() {
  local name=$1
  shift
  echo "== $name $*: $(uptime)" | tee -a "$log"
  "$bin/$name" "$@" 2>&1 | tee -a "$log" | grep -E '^(ratio|first edit|save:|save added:|peak)' || {
    echo "$name failed; see $log" >&2
    exit 1
  }
}

for ((r = 1; r <= repeats; r++)); do
  echo "---- repeat $r of $repeats, $cards cards"
  bench cardfile_bench "$cards" --runs "$runs" --dir "$work/cardfile" | tee -a "$ratios"
  bench search_bench --cards "$cards" --dir "$work/search" | tee -a "$ratios"
  bench browse_bench --cards "$cards" --dir "$work/browse" | tee -a "$ratios"
done

echo "---- $cards cards, $repeats repeats: each ratio in run order, and the median"
grep '^ratio ' "$ratios" | sed -E 's/^ratio ([^ ]+) ours\/sqlite = ([0-9.]+)( \((.*)\))?$/\1\3\t\2/' |
  awk -F'\t' '{ v[$1] = v[$1] " " $2; n[$1]++; all[$1, n[$1]] = $2; if (!($1 in seen)) { seen[$1]; order[++k] = $1 } }
    END {
      for (i = 1; i <= k; i++) {
        name = order[i]; m = n[name]
        for (a = 1; a <= m; a++) x[a] = all[name, a] + 0
        for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (x[b] < x[a]) { t = x[a]; x[a] = x[b]; x[b] = t }
        median = (m % 2) ? x[(m + 1) / 2] : (x[m / 2] + x[m / 2 + 1]) / 2
        printf "%-48s%s   median %.2f\n", name, v[name], median
      }
    }'
