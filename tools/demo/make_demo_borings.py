#!/usr/bin/env python3
"""Writes the demo boring data folder: boring exchange XML files around the eastern lowland of Sendai (Wakabayashi
ward), in four survey folders. The ground model is made up but plausible for that coastal plain: fill or topsoil,
soft alluvial clay and silt, alluvial sand, a gravel bed and the Tertiary mudstone below, with the surface falling
and the soft layers thickening towards the sea. Output is deterministic (fixed seed).

    python3 tools/demo/make_demo_borings.py samples/demo/borings
"""
import math
import os
import random
import sys

CENTRE_LAT = 38.2400
CENTRE_LON = 140.9100

# Survey folders: (folder name, DTD version, encoding, survey name, year, layout)
SURVEYS = [
    ("2012_東部道路沿い地質調査", "3.00", "Shift_JIS", "仙台東部地区道路改良地質調査", 2012, "line_ew"),
    ("2016_六郷堀護岸調査", "4.00", "Shift_JIS", "六郷堀護岸改修に伴う地質調査", 2016, "line_ns"),
    ("2019_若林区公共施設調査", "4.00", "UTF-8", "若林区公共施設建設予定地地質調査", 2019, "cluster"),
    ("2022_沿岸部液状化調査", "4.00", "UTF-8", "沿岸部液状化対策検討業務", 2022, "scatter"),
]


def positions(layout, rng):
    """Positions (lat, lon) in decimal degrees for one survey."""
    pts = []
    if layout == "line_ew":  # along an east-west road, 2.4 km
        for i in range(12):
            pts.append((CENTRE_LAT - 0.0020 + rng.uniform(-0.0004, 0.0004),
                        CENTRE_LON - 0.0140 + i * 0.0025 + rng.uniform(-0.0003, 0.0003)))
    elif layout == "line_ns":  # along a north-south irrigation channel, 1.8 km
        for i in range(10):
            pts.append((CENTRE_LAT - 0.0080 + i * 0.0018 + rng.uniform(-0.0002, 0.0002),
                        CENTRE_LON + 0.0040 + rng.uniform(-0.0004, 0.0004)))
    elif layout == "cluster":  # a building site, about 150 m across
        for i in range(8):
            a = i * 2 * math.pi / 8
            pts.append((CENTRE_LAT + 0.0045 + 0.0006 * math.sin(a) + rng.uniform(-0.0001, 0.0001),
                        CENTRE_LON - 0.0060 + 0.0008 * math.cos(a) + rng.uniform(-0.0001, 0.0001)))
    else:  # spread over the plain towards the coast
        for i in range(9):
            pts.append((CENTRE_LAT + rng.uniform(-0.012, 0.012), CENTRE_LON + rng.uniform(0.006, 0.030)))
    return pts


def ground(lat, lon):
    """Smooth ground model at a position: surface elevation and layer bottoms as depths (m)."""
    east = (lon - CENTRE_LON) / 0.03   # about -0.5 .. 1 across the demo area
    north = (lat - CENTRE_LAT) / 0.012
    surface = 4.2 - 2.6 * east + 0.4 * math.sin(3 * north) + 0.3 * math.cos(5 * east)
    fill = 0.8 + 0.6 * (0.5 + 0.5 * math.sin(7 * east + 2 * north))
    clay = fill + 2.5 + 3.5 * max(0.0, east + 0.3) + 1.2 * math.sin(4 * north)
    sand = clay + 4.0 + 2.5 * (0.5 + 0.5 * math.cos(3 * east - north))
    gravel = sand + 3.0 + 2.0 * (0.5 + 0.5 * math.sin(2 * east + 3 * north))
    return surface, fill, clay, sand, gravel


def dms(value):
    d = int(value)
    m = int((value - d) * 60)
    s = ((value - d) * 60 - m) * 60
    return d, m, s


def layers_for(lat, lon, rng, old_format):
    surface, fill, clay, sand, gravel = ground(lat, lon)
    r = lambda v: round(v + rng.uniform(-0.15, 0.15), 2)
    top = "盛土" if rng.random() < 0.6 else "表土"
    clay_name = rng.choice(["粘土", "シルト", "有機質粘土", "砂質シルト", "シルト質粘土"])
    sand_name = rng.choice(["砂", "細砂", "シルト混じり砂", "中砂"])
    gravel_name = rng.choice(["砂礫", "玉石混じり砂礫", "シルト混じり砂礫"])
    rock_name = rng.choice(["泥岩", "風化泥岩", "砂岩"])
    bottoms = [r(fill), r(clay), r(sand), r(gravel)]
    for i in range(1, len(bottoms)):  # keep the layers in order
        bottoms[i] = max(bottoms[i], bottoms[i - 1] + 0.5)
    total = round(bottoms[-1] + rng.choice([3.0, 4.0, 5.0]), 2)
    names = [top, clay_name, sand_name, gravel_name, rock_name]
    colours = ["暗褐", "暗灰", "灰", "褐灰", "青灰"]
    ends = bottoms + [total]
    water = round(max(0.3, fill * 0.8 + rng.uniform(0.0, 0.6)), 2)
    return surface, list(zip(ends, names, colours)), total, water


def n_value(name, rng):
    if name in ("盛土", "表土"):
        return rng.randint(2, 6)
    if "粘土" in name or "シルト" in name and "砂" not in name[-1:]:
        return rng.randint(0, 4)
    if "礫" in name:
        return rng.randint(28, 50)
    if name in ("泥岩", "風化泥岩", "砂岩"):
        return 50
    return rng.randint(6, 24)


def spt_rows(layers, total, rng):
    rows = []
    depth = 1.15
    while depth + 0.3 <= total:
        name = next(n for bottom, n, _ in layers if depth < bottom)
        blows = n_value(name, rng)
        penetration = 30 if blows < 50 else rng.randint(8, 25)
        rows.append((depth, blows, penetration))
        depth += 1.0
    return rows


def description(name):
    """An observation text for a layer (no random numbers, so the rest of the files stays as it was)."""
    if name == "盛土":
        return "礫混じりの砂質土を主体とする。植物根を混入する。"
    if name == "表土":
        return "腐植物を混入する。"
    if name == "有機質粘土":
        return "腐植物を多く混入し、有機臭あり。含水比が高い。"
    if "岩" in name:
        return "軟岩。コアは短柱状で採取される。"
    if "礫" in name:
        return "礫径2～30mmの亜円礫を主体とし、マトリックスは粗砂。"
    if "粘土" in name or name.endswith("シルト"):
        return "含水比が高く、指で容易に押し込める。貝殻片を点在する。"
    return "粒径は比較的均一。含水多い。"


def consistency(name):
    """(relative density, consistency) of a layer: one of them, or neither for rock."""
    if "岩" in name:
        return None, None
    if "粘土" in name or name.endswith("シルト"):
        return None, "軟らかい"
    if name in ("盛土", "表土"):
        return "緩い", None
    if "礫" in name:
        return "密な", None
    return "中位", None


def document(version, encoding, survey, year, index, name, lat, lon, rng):
    old = version.startswith("3")
    surface, layers, total, water = layers_for(lat, lon, rng, old)
    month = 4 + index % 8
    la, lo = dms(lat), dms(lon)
    out = []
    w = out.append
    w('<?xml version="1.0" encoding="%s"?>' % encoding)
    w('<!DOCTYPE ボーリング情報 SYSTEM "BED0%s.DTD">' % version.replace(".", ""))
    w('<ボーリング情報 DTD_version="%s">' % version)
    w("\t<標題情報>")
    w("\t\t<調査基本情報>")
    w("\t\t\t<調査名>%s</調査名>" % survey)
    w("\t\t\t<ボーリング名>%s</ボーリング名>" % name)
    w("\t\t\t<ボーリング連番>%d</ボーリング連番>" % (index + 1))
    w("\t\t</調査基本情報>")
    w("\t\t<経度緯度情報>")
    w("\t\t\t<経度_度>%d</経度_度>\n\t\t\t<経度_分>%d</経度_分>\n\t\t\t<経度_秒>%.4f</経度_秒>" % lo)
    w("\t\t\t<緯度_度>%d</緯度_度>\n\t\t\t<緯度_分>%d</緯度_分>\n\t\t\t<緯度_秒>%.4f</緯度_秒>" % la)
    w("\t\t\t<取得方法コード>02</取得方法コード>\n\t\t\t<測地系>02</測地系>")
    w("\t\t</経度緯度情報>")
    w("\t\t<調査位置>\n\t\t\t<調査位置住所>宮城県仙台市若林区</調査位置住所>\n\t\t</調査位置>")
    w("\t\t<調査期間>")
    w("\t\t\t<調査期間_開始年月日>%04d-%02d-%02d</調査期間_開始年月日>" % (year, month, 3 + index))
    w("\t\t\t<調査期間_終了年月日>%04d-%02d-%02d</調査期間_終了年月日>" % (year, month, 6 + index))
    w("\t\t</調査期間>")
    w("\t\t<調査会社>\n\t\t\t<調査会社_名称>株式会社みやぎ地盤調査</調査会社_名称>\n\t\t</調査会社>")
    if old:
        w("\t\t<孔口標高>%.2f</孔口標高>" % surface)
        w("\t\t<総掘進長>%.2f</総掘進長>" % total)
    else:
        w("\t\t<ボーリング基本情報>")
        w("\t\t\t<孔口標高>%.2f</孔口標高>" % surface)
        w("\t\t\t<総削孔長>%.2f</総削孔長>" % total)
        w("\t\t\t<角度>90.00</角度>")
        w("\t\t</ボーリング基本情報>")
    w("\t</標題情報>")
    w("\t<コア情報>")
    for bottom, soil, _ in layers:
        if old:
            w("\t\t<岩石土区分>\n\t\t\t<岩石土区分_下端深度>%.2f</岩石土区分_下端深度>\n"
              "\t\t\t<岩石土区分_岩石土名>%s</岩石土区分_岩石土名>\n\t\t</岩石土区分>" % (bottom, soil))
        else:
            w("\t\t<工学的地質区分名現場土質名>\n"
              "\t\t\t<工学的地質区分名現場土質名_下端深度>%.2f</工学的地質区分名現場土質名_下端深度>\n"
              "\t\t\t<工学的地質区分名現場土質名_工学的地質区分名現場土質名>%s"
              "</工学的地質区分名現場土質名_工学的地質区分名現場土質名>\n"
              "\t\t</工学的地質区分名現場土質名>" % (bottom, soil))
    for bottom, _, colour in layers:
        w("\t\t<色調>\n\t\t\t<色調_下端深度>%.2f</色調_下端深度>\n\t\t\t<色調_色調名>%s</色調_色調名>\n\t\t</色調>"
          % (bottom, colour))
    top = 0.0
    for bottom, soil, _ in layers:
        w("\t\t<観察記事>\n\t\t\t<観察記事_上端深度>%.2f</観察記事_上端深度>\n"
          "\t\t\t<観察記事_下端深度>%.2f</観察記事_下端深度>\n\t\t\t<観察記事_記事>%s</観察記事_記事>\n\t\t</観察記事>"
          % (top, bottom, description(soil)))
        top = bottom
    for bottom, soil, _ in layers:
        density, stiffness = consistency(soil)
        if density:
            w("\t\t<相対密度稠度>\n\t\t\t<相対密度稠度_下端深度>%.2f</相対密度稠度_下端深度>\n"
              "\t\t\t<相対密度_状態>%s</相対密度_状態>\n\t\t</相対密度稠度>" % (bottom, density))
        elif stiffness:
            w("\t\t<相対密度稠度>\n\t\t\t<相対密度稠度_下端深度>%.2f</相対密度稠度_下端深度>\n"
              "\t\t\t<相対稠度_状態>%s</相対稠度_状態>\n\t\t</相対密度稠度>" % (bottom, stiffness))
    w("\t\t<孔内水位>\n\t\t\t<孔内水位_測定年月日>%04d-%02d-%02d</孔内水位_測定年月日>\n"
      "\t\t\t<孔内水位_孔内水位>%.2f</孔内水位_孔内水位>\n\t\t</孔内水位>" % (year, month, 6 + index, water))
    # One element per test, as the format has it. Format 4.00 names the 10 cm steps in millimetres and gives every
    # penetration in millimetres; 3.00 in centimetres. A test of 50 blows stopped early has no steps.
    unit = 1 if old else 10
    steps = ["0_10", "10_20", "20_30"] if old else ["0_100", "100_200", "200_300"]
    for depth, blows, penetration in spt_rows(layers, total, rng):
        w("\t\t<標準貫入試験>\n\t\t\t<標準貫入試験_開始深度>%.2f</標準貫入試験_開始深度>" % depth)
        if penetration == 30:
            first = blows // 3
            second = (blows - first) // 2
            for step, count in zip(steps, (first, second, blows - first - second)):
                w("\t\t\t<標準貫入試験_%s打撃回数>%d</標準貫入試験_%s打撃回数>\n"
                  "\t\t\t<標準貫入試験_%s貫入量>%d</標準貫入試験_%s貫入量>" % (step, count, step, step, 10 * unit, step))
        w("\t\t\t<標準貫入試験_合計打撃回数>%d</標準貫入試験_合計打撃回数>\n"
          "\t\t\t<標準貫入試験_合計貫入量>%d</標準貫入試験_合計貫入量>\n\t\t</標準貫入試験>"
          % (blows, penetration * unit))
    w("\t</コア情報>")
    w("</ボーリング情報>")
    return "\r\n".join(out) + "\r\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_demo_borings.py OUTPUT_FOLDER")
    root = sys.argv[1]
    rng = random.Random(20260401)
    for folder, version, encoding, survey, year, layout in SURVEYS:
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        prefix = {"line_ew": "No.", "line_ns": "R-", "cluster": "W", "scatter": "L"}[layout]
        for i, (lat, lon) in enumerate(positions(layout, rng)):
            name = "%s%d" % (prefix, i + 1)
            text = document(version, encoding, survey, year, i, name, lat, lon, rng)
            codec = "cp932" if encoding == "Shift_JIS" else "utf-8"
            with open(os.path.join(path, "%s_%s%02d.xml" % (folder[:4], prefix.replace(".", ""), i + 1)), "wb") as f:
                f.write(text.encode(codec))


if __name__ == "__main__":
    main()
