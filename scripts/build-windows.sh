#!/usr/bin/env bash
# Cross-builds DvLoader.dll for Windows hosts with mingw-w64 (scripts/setup.sh installs it): the x86 DLL into
# build-win32/ and the x64 DLL into build-win64/, each beside the Windows host test programs.
#   ./scripts/build-windows.sh            -> build-win32/loader/DvLoader.dll, build-win64/loader/DvLoader.dll
set -euo pipefail
cd "$(dirname "$0")/.."
for target in win32:i686 win64:x86_64; do
  dir="build-${target%%:*}"
  cmake -S src/loader/windows -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDV_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-${target##*:}.cmake"
  cmake --build "$dir" -j2
  echo "built $dir/loader/DvLoader.dll"
done
