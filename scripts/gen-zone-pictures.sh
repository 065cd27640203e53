#!/usr/bin/env bash
# Regenerates the zone map, its zone polygon file, the coordinate system explanation and the blank map tile in
# resources/ from the municipal boundary data (GeoJSON). The outputs are committed; CI does not run this.
#   scripts/gen-zone-pictures.sh [BOUNDARY_DATA_DIR]   (default: ../shared/data/japan-admin beside the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
data="${1:-../shared/data/japan-admin}"
cmake -S . -B build-zonemap -G Ninja -DCMAKE_BUILD_TYPE=Release -DDV_BUILD_TESTS=OFF >/dev/null
cmake --build build-zonemap --target dv_zonemap -- -j2
QT_QPA_PLATFORM=offscreen build-zonemap/tools/zonemap/dv_zonemap "$data" resources
