#!/usr/bin/env bash
# Builds the tests of the core's work on several threads (the catalogue's publish with its readers and writers and
# the local file's checkpoint thread, the import, the downloads, the 3D scene, the GeoPackage writer) with
# ThreadSanitizer (-O1, no desktop program) in build-threads/ and runs them, the catalogue's against a PostgreSQL
# server of their own: any report of a data race fails the run.
#   scripts/test-threads.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${DV_JOBS:-$(nproc)}
tests=(test_catalog test_boring test_online test_scene3d test_gis test_export)
cmake -S . -B build-threads -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g" \
  -DCMAKE_C_FLAGS_SANITIZE="-O1 -g" -DDV_SANITIZE_THREAD=ON -DDV_BUILD_GUI=OFF -DDV_WERROR=OFF "$@" >/dev/null
cmake --build build-threads -j "$jobs" --target dvbtool "${tests[@]}"
root=$PWD
pg="$root/build-threads/pg"
trap 'bash "$root/scripts/test-pg.sh" stop "$pg"' EXIT
bash scripts/test-pg.sh start "$pg"
# shellcheck disable=SC1091
source "$pg/env"
cd build-threads/tests
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
for t in "${tests[@]}"; do
  echo "== $t"
  "./$t" --gtest_brief=1
done
