#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints their figures.
#   scripts/bench.sh [FILTER]   e.g. scripts/bench.sh boring
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDV_BUILD_BENCH=ON -DDV_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench
filter=${1:-}
for b in $(find build-bench/bench -type f -executable -name 'bench_*' | sort); do
  case "$b" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=1 2>&1 | tee "build-bench/$(basename "$b").txt"
  if [ "$(basename "$b")" = bench_boring_xml ]; then
    awk '/^HeaderRead /{h=$2} /^BareLibxml2PullLoop /{r=$2} /^HeaderReadUtf8 /{hu=$2} /^BareLoopUtf8 /{ru=$2}
         END{if(h>0) printf "header read speed relative to the bare pull loop: %.2f (aim 0.8 or better)\n", r/h;
             if(hu>0) printf "the same over the UTF-8 files only: %.2f\n", ru/hu}' "build-bench/bench_boring_xml.txt"
  fi
done
