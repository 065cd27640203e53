#!/usr/bin/env bash
# Builds the core libraries, the command-line tools and their tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (-O1, no desktop program, no Windows DLLs) in build-sanitize/ and runs those tests: any report fails the run. The
# warnings are the ordinary build's to judge: the sanitizers' instrumentation makes GCC warn about its own headers.
#   scripts/test-sanitize.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${DV_JOBS:-$(nproc)}
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g" \
  -DCMAKE_C_FLAGS_SANITIZE="-O1 -g" -DDV_SANITIZE=ON -DDV_BUILD_GUI=OFF -DDV_WERROR=OFF "$@" >/dev/null
cmake --build build-sanitize -j "$jobs"
cd build-sanitize
# Left out: a test that measures the reader's peak memory, which the sanitizers' shadow memory and quarantine
# change; the ordinary build runs it.
skip='LoaderLimits.KeptBodyPastOneGibibyteFailsCleanly'
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" --timeout 600 -E "$skip"
