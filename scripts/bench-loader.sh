#!/usr/bin/env bash
# Benchmarks DvLoader on a generated model of one million triangles (Release build in build-bench/) and prints the
# figures against their aims: load against reading and inflating the same file alone (at most 2x), index build
# (under 1 s), height queries (2 million per second or more on one core).
#   ./scripts/bench-loader.sh
set -euo pipefail
cd "$(dirname "$0")/.."
exec ./scripts/bench.sh bench_loader
