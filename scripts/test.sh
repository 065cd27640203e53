#!/usr/bin/env bash
# Builds from scratch in build-test/ with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDV_WERROR=ON
cmake --build build-test
# The catalogue tests' PostgreSQL server, stopped again however the tests end.
root=$PWD
pg="$root/build-test/pg"
trap 'bash "$root/scripts/test-pg.sh" stop "$pg"' EXIT
bash scripts/test-pg.sh start "$pg"
# shellcheck disable=SC1091
source "$pg/env"
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300
