// ファイル → エクスポート → GeoPackage...: the site as a GeoPackage, with the choice of borings and the outcome told.
#pragma once

#include <QString>

class CManagerApp;
class QWidget;

/// Asks which borings (the area's, or every boring of the list) and the file, then ExportGeoPackage.
void ExportGeoPackageAs(QWidget& parent, CManagerApp& app);
/// Writes the site as a GeoPackage, with progress while the borings are read; the outcome is told. False when
/// cancelled or not written.
bool ExportGeoPackage(QWidget& parent, CManagerApp& app, const QString& path, bool allBorings);
