#!/usr/bin/env bash
# Benchmarks DvLoader on a generated model of one million triangles (optimised build in build-bench/) and prints
# the figures against their aims: load against reading and inflating alone, index build, height queries.
#   ./scripts/bench-loader.sh [GOOGLE-BENCHMARK OPTIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDV_BUILD_BENCH=ON -DDV_BUILD_GUI=OFF >/dev/null
cmake --build build-bench --target bench_loader
build-bench/bench/loader/bench_loader "$@"
