#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: packages already present are left as they are.
# Downloads nothing else.
#
#   scripts/setup.sh          everything: the program, the tests, the Windows DLL builds and their Wine tests,
#                             the fuzzers and the benchmarks (scripts/test.sh, CI)
#   scripts/setup.sh --run    only what building and running the program and its command-line tools needs
#                             (scripts/run.sh)
set -euo pipefail

mode=all
case "${1:-}" in
  --run) mode=run ;;
  "") ;;
  *) echo "setup: unknown option $1 (use --run or nothing)" >&2; exit 2 ;;
esac

# Building and running the program, dvbtool and dvquery; Xvfb for the demo run without a display.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  # the 3D view: Qt's OpenGL widgets, and Mesa's software renderer where there is no GPU
  libqt6opengl6-dev libgl1-mesa-dri
  libxml2-dev libcurl4-openssl-dev libboost-dev zlib1g-dev libsodium-dev
  # datum shifts of positions given in the old Tokyo datum
  libproj-dev proj-data
  # GeoPackage and DXF writing
  libgdal-dev
  # the boring catalogue: its local file and the PostgreSQL client
  libsqlite3-dev libpq-dev
  xvfb xauth fonts-ipafont-gothic qt6-translations-l10n
)
# The tests, benchmarks and fuzzers on top of that.
test_packages=(
  git clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # the boring log tests read their PDF back with pdftotext and pdfinfo
  poppler-utils
  # ogrinfo and ogr2ogr: the GIS export's benchmark reference and hand checks
  gdal-bin
  # the GeoPackage and DXF read back by QGIS (offscreen, through its Python API), GDAL's validator and ezdxf
  python3-qgis python3-gdal python3-ezdxf
  # the catalogue tests' own PostgreSQL server with PostGIS (scripts/test-pg.sh)
  postgresql-15 postgresql-15-postgis-3 postgresql-client-15
  # DvLoader.dll for Windows hosts: the cross compilers, zlib for them, and Wine to run the host tests
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386
)

packages=("${run_packages[@]}")
[ "$mode" = all ] && packages+=("${test_packages[@]}")

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# wine32 (for the 32-bit DLL's tests) comes from the i386 architecture.
if [ "$mode" = all ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$mode" = all ] || exit 0

# The 32-bit DLL's tests run the 32-bit Wine, a 32-bit Linux program. Where the kernel runs no 32-bit programs (some
# virtual machines), qemu-user runs them instead, registered for i386 programs with binfmt_misc until the next boot.
if [ -e /lib/ld-linux.so.2 ] && ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  if ! dpkg-query -W -f='${Status}' qemu-user 2>/dev/null | grep -q 'install ok installed'; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends qemu-user
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  # Where this is not allowed, the 32-bit Wine tests are skipped; nothing else depends on it.
  [ -e $binfmt/register ] || $SUDO mount -t binfmt_misc binfmt_misc $binfmt ||
    echo "setup: binfmt_misc not available: the 32-bit Wine tests will be skipped" >&2
  if [ -e $binfmt/register ] && [ ! -e $binfmt/dv-i386 ]; then
    printf '%s' ':dv-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:' |
      $SUDO tee $binfmt/register >/dev/null ||
      echo "setup: qemu-i386 could not be registered: the 32-bit Wine tests will be skipped" >&2
  fi
fi
