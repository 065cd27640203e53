#!/usr/bin/env bash
# Sets up, builds and runs the program's main job on the bundled sample data: the import of a boring data folder
# into a demo home folder, then the resulting boring list.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
samples=../shared/samples/boring-xml
[ -d "$samples" ] || samples=samples/boring-xml
demo=demo-home
rm -rf "$demo"
mkdir -p "$demo/home" "$demo/data"
# One group per sample source, the XML files directly inside each group folder.
for src in "$samples"/*/; do
  name=$(basename "$src")
  mkdir -p "$demo/data/$name"
  find "$src" -type f \( -iname '*.xml' \) -print0 | while IFS= read -r -d '' f; do
    cp "$f" "$demo/data/$name/$(echo "${f#"$src"}" | tr '/' '_')"
  done
done
export DVBORING_SECRET_KEY="$PWD/$demo/home/secret.key"
build/tools/dvbtool/dvbtool --home "$demo/home" import "$demo/data"
build/tools/dvbtool/dvbtool show "$demo/data/boring.mbo" | head -n 40
