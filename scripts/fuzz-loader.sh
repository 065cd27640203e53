#!/usr/bin/env bash
# Fuzzes DvLoader's model reader (DV_LoadData and every query on what it read) with clang, libFuzzer, ASan and UBSan,
# starting from the seed models in fuzz/seeds/fuzz_loader; a crash, a sanitizer report or a hang fails the run.
#   ./scripts/fuzz-loader.sh [SECONDS]     (default 300)
# The seeds are written by the tests' tool: build/tests/loader/dvloader_fuzz_seeds fuzz/seeds/fuzz_loader
set -euo pipefail
cd "$(dirname "$0")/.."
exec ./scripts/fuzz.sh "${1:-300}" fuzz_loader
