#!/usr/bin/env bash
# Sets up, builds and runs the program on the bundled sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
samples=../shared/samples/boring-xml/GeoFUKUI_opendata/data
[ -d "$samples" ] || samples=samples
for f in "$samples"/*.xml; do
  build/tools/dvbtool/dvbtool boring "$f" --header
done
