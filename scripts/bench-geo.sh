#!/usr/bin/env bash
# Builds the geodesy benchmark in build-bench/ (optimised, benchmarks on) and prints the conversion throughput.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDV_BUILD_BENCH=ON -DDV_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target bench_geo -- -j2
build-bench/bench/geo/bench_geo --benchmark_min_time=1
