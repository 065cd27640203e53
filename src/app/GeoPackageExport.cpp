/*
 * Exports the site as a GeoPackage file in two steps. ExportGeoPackageAs counts the borings, asks
 * which of them to write and where, and passes the answers to ExportGeoPackage, which writes the
 * file under a progress dialog and tells the outcome. Backing out of either question ends the
 * command before anything is written.
 */
#include "GeoPackageExport.h"

#include <QInputDialog>
#include <filesystem>

#include "app/ManagerApp.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"
#include "gis/GeoPackage.h"
#include "ui/FileDialogs.h"
#include "ui/ProgressDlg.h"

bool ExportGeoPackage(QWidget& parent, CManagerApp& app, const QString& path, bool allBorings) {
  // Streamed: the borings are read and written batch by batch, so any number of them fits in memory.
  gis::GpkgSummary written;
  std::string error;
  bool ok = false;
  {
    // The inner scope closes the progress dialog before a message box appears.
    CProgressDlg progress("GeoPackage の書き出し", &parent);
    ok = gis::WriteSiteGeoPackage(path.toStdString(), app.doc, app.mainList, app.soils, allBorings, &progress, written,
                                  error);
  }
  if (!ok) {
    ff::win::ShowMessage(error, ff::win::MessageKind::Exclamation);
    return false;
  }
  std::string text = "GeoPackage を書き出しました。\nファイル名=" + path.toStdString() +
                     ff::Format("\nボーリング %zu 本、地層 %zu 区間、標準貫入試験 %zu 点、"
                                "断面 %zu 本、境界線 %zu 本、境界面 %zu 面",
                                written.borings, written.layers, written.tests, written.sections, written.boundaries,
                                written.surfaces);
  // Borings that couldn't be read to the end don't make the export fail: they are named in the
  // message, the icon becomes an exclamation mark and the result is still true.
  if (!written.unreadable.empty()) {
    text += "\n\n次のボーリングデータファイルは最後まで読み込めないため、位置と一覧の値だけを書き出しました。";
    for (const auto& f : written.unreadable) text += "\n" + f;
  }
  ff::win::ShowMessage(text, written.unreadable.empty() ? ff::win::MessageKind::Information
                                                        : ff::win::MessageKind::Exclamation);
  return true;
}

void ExportGeoPackageAs(QWidget& parent, CManagerApp& app) {
  // Which borings: those of the area (the project's own site), or every boring of the list.
  CPrmArea area = app.doc.area;
  std::size_t inArea = 0, all = 0;
  // Works on a copy, so the project's own area is not changed by the export.
  if (area.IsSet()) area.Normalize();
  for (std::size_t g = 0; g < app.mainList.GroupCount(); ++g) {
    const CBoringGroup& group = *app.mainList.GetGroup(static_cast<int>(g));
    for (std::size_t i = 0; i < group.size(); ++i) {
      ++all;
      if (area.IsSet() && area.Contains(group[i].latLon)) ++inArea;
    }
  }
  // Both choices are offered even without an area; the first then shows 0 borings and the second
  // is preselected.
  const QStringList choices{QString("範囲内のボーリング（%1 本）").arg(inArea),
                            QString("一覧のすべてのボーリング（%1 本）").arg(all)};
  bool chosen = false;
  const QString choice = QInputDialog::getItem(&parent, "GeoPackage の書き出し", "書き出すボーリング:", choices,
                                               area.IsSet() ? 0 : 1, false, &chosen);
  if (!chosen) return;
  // Suggests the project's file name without folder and extension: "north.abc" leads to
  // "north.gpkg". A project without a file name gives "site.gpkg".
  QString name = QString::fromStdString(std::filesystem::path(app.doc.projectFileName).stem().string());
  if (name.isEmpty()) name = "site";
  const QString path = ui::AskSaveFile(&parent, "gpkg", "GeoPackage の書き出し", name + ".gpkg",
                                       "GeoPackage (*.gpkg)", "gpkg");
  if (path.isEmpty()) return;
  // The dialog returns the chosen text, not its index, so it is compared with the second entry.
  // The two wordings differ, so equal counts can't confuse them.
  ExportGeoPackage(parent, app, path, choice == choices[1]);
}
