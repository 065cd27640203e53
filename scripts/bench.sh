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
  if [ "$(basename "$b")" = bench_view3d ]; then
    # The frame needs OpenGL: Xvfb with Mesa's software renderer.
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$b" --benchmark_min_time=1 2>&1 | tee "build-bench/$(basename "$b").txt"
    continue
  fi
  "$b" --benchmark_min_time=1 2>&1 | tee "build-bench/$(basename "$b").txt"
  if [ "$(basename "$b")" = bench_boring_xml ]; then
    # Processor time (column 4) of the reads on one thread, wall time (column 2) of the import on every core.
    awk '/^ImportGenerated\/threads:1\//{g1=$2} /^ImportGenerated\/threads:0\//{g0=$2; for (i = 1; i <= NF; i++) if ($i ~ /^threads=/) { split($i, a, "="); gc=a[2] }}
         END{if(g0>0) printf "import of 100,000 generated files: %.1f s on one thread, %.1f s on %s threads (%.1f times faster)\n", g1/1000, g0/1000, gc, g1/g0}' \
      "build-bench/bench_boring_xml.txt"
    for corpus in real generated; do
      awk -v c="$corpus" '$1=="BareLoop/"c{b=$4; bw=$2} $1=="HeaderRead/"c{h=$4} $1=="FullRead/"c{f=$4}
           $1=="Import/"c"/1/real_time"{i1=$2; ic=$4} $1=="Import/"c"/0/real_time"{ia=$2}
           END{if(b>0){printf "%s files, processor time against the bare pull loop (aim 1.2 or less): header read %.2f, full read %.2f, import on one core %.2f\n", c, h/b, f/b, ic/b;
               printf "%s files, wall time: bare loop %.0f ms on one core; header-read import %.0f ms on one core, %.0f ms on all cores (%.2f of the bare loop, aim below 1)\n", c, bw, i1, ia, ia/bw}}' \
      "build-bench/bench_boring_xml.txt"
    done
  fi
  if [ "$(basename "$b")" = bench_map ]; then
    awk 'function n(x){ if (x ~ /k\/s$/) return x*1000; if (x ~ /M\/s$/) return x*1000000; return x+0 }
         /^FetchFromLoopback\/inFlight:/{
           split($1, p, "/"); split(p[2], f, ":"); split(p[3], l, ":");
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^items_per_second=/) { split($i, a, "="); rate[f[2] "," l[2]] = n(a[2]) }
             if ($i ~ /^busy=/) { split($i, a, "="); busy[f[2] "," l[2]] = a[2] + 0 }  # the counter "cores busy"
           }
         }
         END{
           for (ms = 0; ms <= 20; ms += 20) {
             one = rate["1," ms]; if (one <= 0) continue;
             printf "tiles/s with the server answering in %d ms: %.0f one at a time, %.0f with 8 in flight (%.2f times, aim 3), %.0f with 32 (%.2f times); cores busy %.2f / %.2f / %.2f\n",
                    ms, one, rate["8," ms], rate["8," ms] / one, rate["32," ms], rate["32," ms] / one, busy["1," ms], busy["8," ms], busy["32," ms]
           }
         }' \
      "build-bench/bench_map.txt"
  fi
  if [ "$(basename "$b")" = bench_mapview ]; then
    awk '/^PaintMap1080p\/borings:100000 /{p1=$2} /^PaintMap1080p\/borings:1000000 /{p2=$2}
         /^Hover\/borings:1000000\/zoom:12 /{h12=$2} /^Hover\/borings:1000000\/zoom:17 /{h17=$2}
         END{if(p1>0) printf "map paint at 1080p: %.1f ms with 100,000 borings (aim under 16), %.1f ms with 1,000,000 (%.2f times, aim 1.5 or less); hover at 1,000,000: %.1f us at zoom 12, %.1f us at zoom 17 (aim under 1000)\n", p1, p2, p2/p1, h12, h17}' \
      "build-bench/bench_mapview.txt"
  fi
  if [ "$(basename "$b")" = bench_boring_table ]; then
    awk '/^SearchKeystroke\/allSelected:0\/rows:100000 /{a=$2} /^SearchKeystroke\/allSelected:1\/rows:100000 /{b=$2}
         /^SearchKeystroke\/allSelected:0\/rows:1000000 /{a2=$2} /^SearchKeystroke\/allSelected:1\/rows:1000000 /{b2=$2}
         /^SortBy\/column:[0-9]+\/rows:100000 /{split($1, q, "[:/]"); s1[q[3]]=$2} /^SortBy\/column:[0-9]+\/rows:1000000 /{split($1, q, "[:/]"); s2[q[3]]=$2}
         /^FirstSortBy\/column:[0-9]+\/rows:100000\//{split($1, q, "[:/]"); f1[q[3]]=$2} /^FirstSortBy\/column:[0-9]+\/rows:1000000\//{split($1, q, "[:/]"); f2[q[3]]=$2}
         /^BareLoopTableFiles\//{bw=$2; bc=$4} /^DetailsRead\//{dw=$2; dc=$4}
         END{printf "one keystroke in the search: %.1f ms at 100,000 rows, %.1f ms at 1,000,000; with every row selected %.1f ms and %.1f ms (aim under 50 ms)\n", a, a2, b, b2;
             for (c in s1) if (s1[c] > 0) printf "sort by column %d: %.1f ms at 100,000 rows, %.1f ms at 1,000,000 (%.1f times, aim 15 or less)\n", c, s1[c], s2[c], s2[c]/s1[c];
             for (c in f1) if (f1[c] > 0) printf "first sort by column %d after new rows (its keys worked out): %.1f ms at 100,000 rows, %.1f ms at 1,000,000 (%.1f times)\n", c, f1[c], f2[c], f2[c]/f1[c];
             if(bw>0) printf "details of 7,930 borings in the table: %.0f ms against %.0f ms of the bare pull loop on one thread (%.2f of its wall time, aim 1.5 or less; processor time %.2f)\n", dw, bw, dw/bw, dc/bc}' \
      "build-bench/bench_boring_table.txt"
  fi
  if [ "$(basename "$b")" = bench_gis ]; then
    awk '/^WriteGeoPackage/{w=$2} /^Ogr2ogrFromCsv/{o=$2}
         /^SiteGeoPackage\/streamed:[01]\/borings:[0-9]+/{split($1, q, "[:/]"); t[q[3] "," q[5]]=$2;
           for (i = 1; i <= NF; i++) if ($i ~ /^peak_MB=/) { split($i, a, "="); m[q[3] "," q[5]]=a[2] }}
         END{if(o>0) printf "GeoPackage of 100,000 borings with 800,000 layer rows: %.0f ms against %.0f ms of ogr2ogr from CSV (%.2f times, aim 1.5 or less)\n", w, o, w/o;
             for (n = 20000; n <= 100000; n += 80000) if (t["1," n] > 0)
               printf "site GeoPackage of %d boring files: gathered then written %.1f s and %s MB more at the peak; streamed %.1f s and %s MB (aim under 200 MB)\n", n, t["0," n]/1000, m["0," n], t["1," n]/1000, m["1," n]}' \
      "build-bench/bench_gis.txt"
  fi
done
