#!/usr/bin/env bash
# A picture of a GeoPackage written by `dvbtool gpkg`, rendered through GDAL alone (gdal_rasterize, gdal_translate):
# the area, the sections in their colours, and each boring as a black ring filled with the colour of its top soil
# interval.  scripts/gpkg-picture.sh SITE.gpkg OUT.png [WIDTH]
set -euo pipefail
gpkg=$1
out=$2
width=${3:-1000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The area's extent with a margin of a twentieth of its size.
read -r xmin xmax ymin ymax < <(ogrinfo -so "$gpkg" area | sed -n 's/^Extent: (\([^,]*\), \([^)]*\)) - (\([^,]*\), \([^)]*\))$/\1 \3 \2 \4/p')
read -r xmin xmax ymin ymax height < <(awk -v a="$xmin" -v b="$xmax" -v c="$ymin" -v d="$ymax" -v w="$width" 'BEGIN{
  mx = (b - a) / 20; my = (d - c) / 20; a -= mx; b += mx; c -= my; d += my;
  printf "%f %f %f %f %d\n", a, b, c, d, int(w * (d - c) / (b - a) + 0.5) }')
metres=$(awk -v a="$xmin" -v b="$xmax" -v w="$width" 'BEGIN{ printf "%f", (b - a) / w }')
tif="$tmp/site.tif"

# "#rrggbb" of the attribute color as three numbers, in SQLite.
hex() { echo "((instr('0123456789abcdef', lower(substr(color, $1, 1))) - 1) * 16 + instr('0123456789abcdef', lower(substr(color, $(($1 + 1)), 1))) - 1)"; }
rgb="$(hex 2) AS r, $(hex 4) AS g, $(hex 6) AS b"
burn() {  # burn SQL: each band from its column
  local sql=$1
  for band in 1 2 3; do
    local column; column=$(echo r g b | cut -d' ' -f$band)
    gdal_rasterize -q -b $band -a "$column" -dialect sqlite -sql "$sql" "$gpkg" "$tif"
  done
}

gdal_rasterize -q -init 255 -burn 246 -burn 246 -burn 240 -te "$xmin" "$ymin" "$xmax" "$ymax" -ts "$width" "$height" \
  -ot Byte -of GTiff -l area "$gpkg" "$tif"
burn "SELECT ST_Buffer(ST_Boundary(geom), $metres * 1.5) AS geom, $rgb FROM area"
burn "SELECT ST_Buffer(geom, $metres * 2.5) AS geom, $rgb FROM sections"
burn "SELECT ST_Buffer(b.geom, $metres * 7) AS geom, 0 AS r, 0 AS g, 0 AS b FROM borings b"
burn "SELECT ST_Buffer(CastToXY(ST_StartPoint(geom)), $metres * 5) AS geom, $rgb FROM boring_layers WHERE top_depth = 0"
gdal_translate -q -of PNG "$tif" "$out"
echo "$out: ${width}x${height}, $(awk -v m="$metres" 'BEGIN{printf "%.2f", m}') m per pixel"
