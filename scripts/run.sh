#!/usr/bin/env bash
# Sets up, builds and starts the desktop program on the bundled demo site: the boring files of samples/demo are
# imported into a writable demo folder, the demo project is written from samples/demo/project.txt, and the program
# opens it with demo-home/home as its program folder (seeded with the shipped resources on first start).
#
# Without a display the program runs under Xvfb for a few seconds and leaves a screenshot in
# demo-home/screenshot.png. DEMO_FRESH=1 rebuilds the demo folder from the samples.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
# Only the program and the command-line tools: the tests, the Windows DLLs and the benchmarks are scripts/test.sh's.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDV_BUILD_TESTS=OFF
cmake --build build --target dvboring dvbtool dvquery

demo="$PWD/demo-home"
project="$demo/仙台東部デモ.dvd"
if [ "${DEMO_FRESH:-0}" = 1 ] || [ ! -f "$project" ]; then
  rm -rf "$demo"
  mkdir -p "$demo/home"
  cp -r samples/demo/borings "$demo/data"
  build/tools/dvbtool/dvbtool --home "$demo/home" import "$demo/data" > /dev/null
  build/tools/dvbtool/dvbtool --home "$demo/home" project samples/demo/project.txt "$project" --borings "$demo/data"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/app/dvboring --home "$demo/home" "$project"
fi
echo "No display: running under Xvfb; a picture of the window goes to $demo/screenshot.png"
xvfb-run -a -s "-screen 0 1400x900x24" \
  build/src/app/dvboring --home "$demo/home" --screenshot "$demo/screenshot.png" "$project"
ls -l "$demo/screenshot.png"
