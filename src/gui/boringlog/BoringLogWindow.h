// CBoringLogWindow: "柱状図 - <boring name>", a window of its own over the main window (it closes with it). The log
// sheet of one boring file in a scrolling, zooming view, with 拡大, 縮小, the paper (A4 or A3 portrait), the scale
// (自動, 1:50 to 1:500), the soil column's fill (土質の色, 白黒, N値区分の色), 空の列を省く, the page count, 印刷..., PDF保存... (every page in one file) and PNG保存... (one file per page: name_1.png, name_2.png, …).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "boringlog/BoringLogGraph.h"

class CBoringLogView;
class CSoilSetting;
class CProjectSignals;
class QCheckBox;
class QComboBox;
class QLabel;

class CBoringLogWindow : public QWidget {
  Q_OBJECT

 public:
  /// Reads the boring file and opens its window (not yet shown). When the file cannot be read the user is told so
  /// through the message sink and nullptr comes back. soils may be null (the soil column stays white).
  static CBoringLogWindow* Open(const std::string& xmlPath, const CSoilSetting* soils, QWidget* parent);

  const std::string& xmlPath() const { return path_; }
  CBoringLogGraph& graph() { return *graph_; }
  CBoringLogView& view() { return *view_; }
  QComboBox* paperBox() const { return paper_; }
  /// 自動, 1:50, 1:100, 1:200, 1:500.
  QComboBox* scaleBox() const { return scale_; }
  /// 土質の色, 白黒, N値区分の色.
  QComboBox* fillBox() const { return fill_; }
  QCheckBox* hideEmptyBox() const { return hideEmpty_; }
  /// "全 N ページ".
  QLabel* pageLabel() const { return pages_; }
  /// What the last save did, or why it failed.
  QLabel* statusLabel() const { return status_; }

  void SetPaper(CBoringLogGraph::Paper paper);
  /// 1:scale, or CBoringLogGraph::kAutoScale.
  void SetScale(int scale);
  void SetFill(CBoringLogGraph::Fill fill);
  void SetHideEmptyColumns(bool hide);
  /// The soil tables were edited: the sheet is drawn again in their colours.
  void SoilsChanged();
  /// From now on the sheet is drawn again whenever the soil tables change.
  void Follow(CProjectSignals& notices);
  /// Writes the PDF and says so in the window; a file that cannot be written is told through the message sink.
  bool SavePdf(const QString& path);
  /// Writes the PNG files (one per page) and says so; the files written, empty on failure (told as for SavePdf).
  QStringList SavePng(const QString& path);
  /// 印刷...: the print dialog, then every page (or the chosen range) on the printer's paper.
  void Print();
  void SavePdfCommand();
  void SavePngCommand();
  /// Asks for a file to write (a save dialog): caption, suggested path, filter. An empty answer cancels. Tests
  /// replace it.
  std::function<QString(const QString&, const QString&, const QString&)> askSavePath;
  /// The print job's name: the boring's name kept whole, as the file name printing to a PDF file offers.
  QString PrintDocName() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CBoringLogWindow(std::string xmlPath, std::unique_ptr<CBoringLogGraph> graph, QWidget* parent);
  QString SuggestedPath(const QString& suffix) const;
  void UpdatePageCount();

  std::string path_;
  std::unique_ptr<CBoringLogGraph> graph_;
  CBoringLogView* view_ = nullptr;
  QComboBox* paper_ = nullptr;
  QComboBox* scale_ = nullptr;
  QComboBox* fill_ = nullptr;
  QCheckBox* hideEmpty_ = nullptr;
  QLabel* pages_ = nullptr;
  QLabel* status_ = nullptr;
};
