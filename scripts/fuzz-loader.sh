#!/usr/bin/env bash
# Fuzzes DvLoader's model reader: builds the libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, writes the seed models, and runs the fuzzer.
#   ./scripts/fuzz-loader.sh [SECONDS]     (default 300)
# Findings (crashes, hangs, leaks) land in build-fuzz/fuzz-artifacts/ and end the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDV_BUILD_FUZZ=ON -DDV_SANITIZE=ON -DDV_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz --target fuzz_loader fuzz_loader_corpus
corpus=build-fuzz/fuzz-corpus/loader
artifacts=build-fuzz/fuzz-artifacts
mkdir -p "$corpus" "$artifacts"
build-fuzz/fuzz/loader/fuzz_loader_corpus "$corpus"
build-fuzz/fuzz/loader/fuzz_loader "$corpus" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1
