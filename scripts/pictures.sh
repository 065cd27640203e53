#!/usr/bin/env bash
# Takes the README's pictures of the demo site under Xvfb into docs/images/: the main window, the boundary input
# dialog of the first section, the boring table, the proxy and area dialogs, a question box, the log window of
# the first boring and the demo GeoPackage. Builds first (build/, as scripts/run.sh does) and uses a fresh demo folder.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target dvboring dvbtool
demo="$PWD/demo-pictures"
rm -rf "$demo"
mkdir -p "$demo/home"
cp -r samples/demo/borings "$demo/data"
build/tools/dvbtool/dvbtool --home "$demo/home" import "$demo/data" > /dev/null
build/tools/dvbtool/dvbtool --home "$demo/home" project samples/demo/project.txt "$demo/仙台東部デモ.dvd" --borings "$demo/data"
run() {
  xvfb-run -a -s "-screen 0 1400x900x24" build/src/app/dvboring --home "$demo/home" "$@" "$demo/仙台東部デモ.dvd"
}
run --screenshot docs/images/demo-site.png
run --screenshot-dialog table docs/images/boring-table.png
for kind in section section-draft section-range section-styles proxy area question; do
  run --screenshot-dialog $kind "docs/images/dialog-$kind.png"
done
run --screenshot-dialog section-sheet docs/images/section-sheet.png
run --screenshot-dialog log docs/images/boring-log.png
run --screenshot-3d docs/images/view3d.png
# The demo GeoPackage rendered through GDAL (needs gdal-bin).
build/tools/dvbtool/dvbtool --home "$demo/home" gpkg "$demo/仙台東部デモ.dvd" "$demo/demo.gpkg" > /dev/null
scripts/gpkg-picture.sh "$demo/demo.gpkg" docs/images/demo-gpkg.png
rm -rf "$demo"
ls -l docs/images/*.png
