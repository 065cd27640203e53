#!/usr/bin/python3
"""Every section DXF of the demo project read back by ezdxf as CAD programs read it.

Builds the demo project with dvbtool (import, project, section-dxf for each section) in a temporary folder; each
drawing must pass ezdxf's audit with no errors, be AutoCAD 2004 in the Japanese code page, give back the Japanese
texts written (title, legend, border names at the line ends, boring names, the names of the crossing sections),
keep its soil colours as true colours on the layers with every entity BYLAYER, and hold the scale it states.
Usage: demo_dxf_in_ezdxf.py DVBTOOL SOURCE_DIR [PICTURE.png]  (the picture: A-A' drawn by ezdxf's renderer)
"""
import os
import shutil
import subprocess
import sys
import tempfile

import ezdxf

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def build(dvbtool, source, work):
    home, data = os.path.join(work, "home"), os.path.join(work, "data")
    shutil.copytree(os.path.join(source, "samples/demo/borings"), data)
    env = dict(os.environ, DVBORING_SECRET_KEY=os.path.join(work, "secret.key"))
    project = os.path.join(work, "demo.dvd")
    run = lambda *args: subprocess.run([dvbtool, "--home", home, *args], check=True, env=env,
                                       stdout=subprocess.DEVNULL)
    run("import", data)
    run("project", os.path.join(source, "samples/demo/project.txt"), project, "--borings", data)
    drawings = {}
    for name in ("A-A'", "B-B'", "C-C'"):
        path = os.path.join(work, name.replace("'", "_") + ".dxf")
        run("section-dxf", project, name, path)
        drawings[name] = path
    return drawings


def render(path, picture):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    doc = ezdxf.readfile(path)
    # A viewer substitutes a font it has for the drawing's Windows font, as CAD programs do.
    for style in doc.styles:
        if style.dxf.font.lower() == "msgothic.ttc":
            style.dxf.font = "IPAGothic.ttf"  # the family name of the installed IPA font
    fig = plt.figure(figsize=(16, 10), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    from ezdxf.addons.drawing.properties import LayoutProperties
    properties = LayoutProperties.from_layout(doc.modelspace())
    properties.set_colors("#ffffff")  # paper, as the drawing is printed
    Frontend(RenderContext(doc), MatplotlibBackend(ax)).draw_layout(doc.modelspace(), finalize=True,
                                                                    layout_properties=properties)
    fig.savefig(picture, facecolor="white")


def main():
    dvbtool, source = sys.argv[1], sys.argv[2]
    picture = sys.argv[3] if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp(prefix="dv-dxf-")
    expected = {
        "A-A'": {"boring": ["No.2", "No.4", "No.12"], "crossing": ["B-B'"]},
        "B-B'": {"boring": ["R-2", "R-10"], "crossing": ["A-A'"]},
        "C-C'": {"boring": ["W3", "W5"], "crossing": []},
    }
    try:
        for name, path in build(dvbtool, source, work).items():
            doc = ezdxf.readfile(path)
            check(doc.dxfversion == "AC1018", name + ": version " + doc.dxfversion)
            check(doc.encoding == "cp932", name + ": encoding " + doc.encoding)
            auditor = doc.audit()
            check(not auditor.has_errors, name + ": audit " + "; ".join(e.message for e in auditor.errors))
            msp = doc.modelspace()
            texts = {t.dxf.text for t in msp.query("TEXT")}
            for text in ["断面図：" + name, "凡例", "沖積粘土層下面", "基盤岩上面", "距離(m)", "標高(m)"] + \
                    expected[name]["boring"] + expected[name]["crossing"]:
                check(text in texts, name + ": text " + text + " not read back")
            check(not any("\\U+" in t for t in texts), name + ": an escape left in a text")
            scale_texts = [t for t in texts if t.startswith("縮尺 水平 1:")]
            check(len(scale_texts) == 1, name + ": the title block states no scale")
            # Borders named at both ends of their lines, on their own layers.
            ends = [t for t in msp.query("TEXT") if t.dxf.text == "基盤岩上面" and t.dxf.layer == "境界線_基盤岩上面"]
            check(len(ends) >= 2, name + ": a border named at both ends")

            soil_layers = [l for l in doc.layers if l.dxf.name in ("砂質土", "粘性土", "礫質土", "岩", "表土")]
            check(len(soil_layers) >= 2, name + ": soil layers " + str([l.dxf.name for l in doc.layers]))
            for layer in soil_layers:
                check(layer.has_dxf_attrib("true_color"), name + ": layer " + layer.dxf.name + " without true colour")
            border = doc.layers.get("境界線_基盤岩上面")
            check(border is not None and border.rgb == (0x80, 0x00, 0x80), name + ": the border's colour")
            for e in msp:
                if e.dxf.color != 256 or e.dxf.hasattr("true_color"):
                    check(False, name + ": %s on %s has a colour of its own" % (e.dxftype(), e.dxf.layer))
                    break
            hatches = msp.query("HATCH")
            patterns = {h.dxf.pattern_name for h in hatches if not h.dxf.solid_fill}
            check({"DV_SAND", "DV_CLAY"} <= patterns, name + ": soil patterns " + str(patterns))
            check(all(len(h.pattern.lines) > 0 for h in hatches if not h.dxf.solid_fill),
                  name + ": a pattern hatch without its lines")

            # Text heights are paper millimetres at the stated scale: labels 2.5 mm whatever the exaggeration.
            scale = int(scale_texts[0].split("1:")[1].split("　")[0]) if scale_texts else 0
            labels = [t for t in msp.query("TEXT") if t.dxf.text == "距離(m)"]
            if scale and labels:
                check(abs(labels[0].dxf.height - 2.5 * scale / 1000) < 1e-9,
                      name + ": label height %g at 1:%d" % (labels[0].dxf.height, scale))
            if picture and name == "A-A'":
                render(path, picture)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
