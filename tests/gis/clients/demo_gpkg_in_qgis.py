#!/usr/bin/python3
"""The demo site's GeoPackage opened in QGIS as a user opens it: every layer with its stored default style.

Builds the demo project with dvbtool (import, project, gpkg) in a temporary folder, then through QGIS's Python API:
the CRS of every layer, the relation of layers and tests to their boring, the 3D renderer of the layers, and a
render of the area in which three borings show their soil colours in their column diagrams. GDAL's GeoPackage
validator checks the file. Usage: demo_gpkg_in_qgis.py DVBTOOL SOURCE_DIR [PICTURE.png]
"""
import os
import shutil
import subprocess
import sys
import tempfile

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (QgsApplication, QgsExpressionContext, QgsExpressionContextUtils, QgsCoordinateReferenceSystem, QgsMapRendererParallelJob, QgsMapSettings,
                       QgsPointXY, QgsProject, QgsRectangle, QgsVectorLayer)
from qgis._3d import Qgs3D
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def ogr_styles(gpkg):
    """The default QML style of each layer, parsed, from the file's layer_styles table."""
    from osgeo import ogr
    import xml.etree.ElementTree as ElementTree
    ds = ogr.Open(gpkg)
    styles = {}
    for f in ds.GetLayerByName("layer_styles"):
        if f.GetField("useAsDefault"):
            qml = f.GetField("styleQML")
            styles[f.GetField("f_table_name")] = ElementTree.fromstring(qml[qml.index("<qgis"):])
    return styles


def build_demo(dvbtool, source, work):
    home, data = os.path.join(work, "home"), os.path.join(work, "data")
    shutil.copytree(os.path.join(source, "samples/demo/borings"), data)
    env = dict(os.environ, DVBORING_SECRET_KEY=os.path.join(work, "secret.key"))
    project, gpkg = os.path.join(work, "demo.dvd"), os.path.join(work, "demo.gpkg")
    for args in (["import", data],
                 ["project", os.path.join(source, "samples/demo/project.txt"), project, "--borings", data],
                 ["gpkg", project, gpkg]):
        subprocess.run([dvbtool, "--home", home] + args, check=True, env=env, stdout=subprocess.DEVNULL)
    return gpkg


def main():
    dvbtool, source = sys.argv[1], sys.argv[2]
    picture = sys.argv[3] if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp(prefix="dv-qgis-")
    try:
        gpkg = build_demo(dvbtool, source, work)
        validate = subprocess.run([sys.executable, "-m", "osgeo_utils.samples.validate_gpkg", gpkg],
                                  capture_output=True, text=True)
        check(validate.returncode == 0, "validate_gpkg: " + validate.stdout + validate.stderr)

        qgs = QgsApplication([], False)
        qgs.initQgis()
        Qgs3D.initialize()  # as QGIS's desktop does: the layers' stored 3D renderers are read
        project = QgsProject.instance()
        names = ["area", "boundary_surfaces", "sections", "boundary_lines", "boring_layers", "penetration_tests",
                 "borings"]
        layers = {}
        for name in names:  # bottom to top, as a user adds them from the file
            layer = QgsVectorLayer(gpkg + "|layername=" + name, name, "ogr")
            check(layer.isValid(), name + " does not open")
            layers[name] = layer
        project.addMapLayers([layers[n] for n in names])

        for name, layer in layers.items():
            check(layer.crs().authid() == "EPSG:6678", name + " is in " + layer.crs().authid())

        # The relation of layers and tests to their boring: stored in their styles (QGIS's desktop restores it
        # when it loads the layers of the file) and true to the keys.
        styles = ogr_styles(gpkg)
        for child, name in (("boring_layers", "ボーリングの地層"), ("penetration_tests", "ボーリングの標準貫入試験")):
            relation = styles[child].find("referencedLayers/relation")
            check(relation is not None, child + ": no relation in its style")
            if relation is not None:
                check(relation.get("layerName") == "borings" and relation.get("name") == name and
                      relation.get("dataSource") == "./demo.gpkg|layername=borings" and
                      relation.get("providerKey") == "ogr", child + ": relation " + str(relation.attrib))
                pair = relation.find("fieldRef")
                check(pair is not None and pair.get("referencingField") == "boring_id" and
                      pair.get("referencedField") == "boring_id", child + ": relation fields")
            ids = {f["boring_id"] for f in layers["borings"].getFeatures()}
            rows = list(layers[child].getFeatures())
            check(rows and all(f["boring_id"] in ids for f in rows), child + ": a row without its boring")
        check(len(ids) == layers["borings"].featureCount(), "boring_id is not unique")

        # Every layer's stored style was taken: its symbol is the file's, not QGIS's random default.
        for name, layer in layers.items():
            check(name in styles, name + ": no default style in the file")
        check(layers["boundary_surfaces"].featureCount() > 0, "no boundary surface")
        check(layers["boundary_surfaces"].renderer().symbol().opacity() < 1, "boundary surfaces are not see-through")
        renderer3d = layers["boring_layers"].renderer3D()
        check(renderer3d is not None and renderer3d.type() == "rulebased", "boring_layers has no 3D renderer")
        if renderer3d is not None and renderer3d.type() == "rulebased":
            colours = {f["color"] for f in layers["boring_layers"].getFeatures()}
            rules = styles["boring_layers"].findall("renderer-3d/rules/rule")
            check(sorted(r.get("filter") for r in rules) == sorted('"color" = \'%s\'' % c for c in colours),
                  "a 3D rule per soil colour")

        # The area rendered at 96 dpi; below each boring's point its column in its layers' colours.
        extent = QgsRectangle(layers["area"].extent())
        extent.grow(60)
        settings = QgsMapSettings()
        settings.setLayers([layers[n] for n in reversed(names)])
        settings.setDestinationCrs(QgsCoordinateReferenceSystem("EPSG:6678"))
        settings.setOutputDpi(96)
        settings.setOutputSize(QSize(1600, 1400))
        settings.setExtent(extent)
        settings.setBackgroundColor(QColor(255, 255, 255))
        # The variables QGIS's map canvas gives every expression (@map_scale among them).
        context = QgsExpressionContext()
        context.appendScopes([QgsExpressionContextUtils.globalScope(), QgsExpressionContextUtils.projectScope(project),
                              QgsExpressionContextUtils.mapSettingsScope(settings)])
        settings.setExpressionContext(context)
        job = QgsMapRendererParallelJob(settings)
        job.start()
        job.waitForFinished()
        image = job.renderedImage()
        if picture:
            image.save(picture)
        scale = settings.scale()
        px_per_mm = 96 / 25.4
        to_pixel = settings.mapToPixel()
        # Borings far enough from each other that no other column or dot crosses theirs.
        borings = [f for f in layers["borings"].getFeatures() if f["in_area"]]
        points = {f["boring_id"]: f.geometry().asPoint() for f in borings}
        lone = [f for f in borings if all(abs(points[o].x() - points[f["boring_id"]].x()) > scale * 6 / 1000
                                          for o in points if o != f["boring_id"])]
        checked = 0
        for boring in lone:
            rows = [f for f in layers["boring_layers"].getFeatures("boring_id = %d" % boring["boring_id"])
                    if f["bottom_depth"] - f["top_depth"] >= 2]
            if not rows:
                continue
            row = rows[0]
            p = to_pixel.transform(QgsPointXY(points[boring["boring_id"]]))
            mid = (row["top_depth"] + row["bottom_depth"]) / 2
            # The column hangs 1.3 mm below the point, 0.4 mm a metre of depth.
            x, y = round(p.x()), round(p.y() + (1.3 + mid * 0.4) * px_per_mm)
            got = QColor(image.pixel(x, y))
            want = QColor(row["color"])
            close = all(abs(a - b) <= 3 for a, b in ((got.red(), want.red()), (got.green(), want.green()),
                                                     (got.blue(), want.blue())))
            check(close, "boring %s at %.1f m: pixel (%d, %d) is %s, its layer %s" %
                  (boring["name"], mid, x, y, got.name(), want.name()))
            checked += 1
            if checked == 3:
                break
        check(checked == 3, "only %d borings stand alone in the render" % checked)
        qgs.exitQgis()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
