// CBoringTablePanel: the boring table (ボーリング一覧表) with its search field, range filters, row count, CSV
// export and the rows' menu (地表面に使わない). It filters as the user types; selecting rows asks the map to ring
// those borings, a double click asks the window to show the boring (centre the map and open its log).
#pragma once

#include <QMenu>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boring/BoringTable.h"

class CBoringFile;
class CProjectSignals;
class CPrmArea;

class CBoringTableModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class CBoringTablePanel : public QWidget {
  Q_OBJECT

 public:
  explicit CBoringTablePanel(QWidget* parent = nullptr);

  /// The table follows the project from now on: its rows are the borings of `list`, filled again whenever the
  /// lists change (at once while shown, else when it next shows), and its in-area column follows `area`.
  void Follow(CProjectSignals& notices, const CBoringFile& list, const CPrmArea& area);
  /// Fills the rows from the followed list now when shown; otherwise they are filled when the table next shows.
  void Refill();
  /// Shows new rows; the search, the filters and the sort order stay, and so do the selected borings still shown.
  void SetRows(std::vector<boringtable::Row> rows, bool readDetails = true);
  CBoringTableModel& model() { return *model_; }
  QTableView& view() { return *view_; }
  QLineEdit& searchField() { return *search_; }
  /// The range fields: 0 year from, 1 year to, 2 elevation from, 3 to, 4 length from, 5 to.
  QLineEdit& rangeField(int i) { return *ranges_[i]; }
  QCheckBox& onlyInAreaBox() { return *inArea_; }
  QPushButton& csvButton() { return *csv_; }
  /// 条件クリア: empties the search and every filter.
  QPushButton& clearButton() { return *clear_; }
  /// "n 件中 m 件を表示" and the progress of the detail read.
  QString CountText() const;
  /// The boring (group, index) of each selected row, in shown order.
  std::vector<std::pair<int, int>> SelectedBorings() const;

  /// The project's choices of the borings the ground surface takes (CPrmJobsite::groundUse), for the rows' menu.
  void FollowGroundChoices(const std::map<std::string, bool>& choices) { groundChoices_ = &choices; }
  /// The context menu of the selected rows: 地表面に使わない (checked when every selected boring is left out);
  /// null without a selected boring.
  std::unique_ptr<QMenu> RowMenu();

  /// Writes the shown rows to a CSV file; the message on failure. True when written.
  bool ExportCsv(const QString& path);
  /// The file of CSV書き出し (a save dialog); empty cancels. Tests replace it.
  std::function<QString()> askCsvPath;

 signals:
  /// Longitude and latitude of the selected borings (those with a position).
  void selectionChanged(std::vector<std::pair<double, double>> lonLats);
  /// The user chose whether the selected borings' collars go into the ground surface (by file path): one step of
  /// the project for all of them, as the 3D view's menu asks it.
  void groundUseRequested(std::vector<std::string> xmlPaths, bool use);
  /// A row was double-clicked (or Enter pressed on it).
  void boringActivated(int group, int index, QString xmlPath);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyFilter();
  /// The test of the followed area; none without an area.
  boringtable::AreaTest AreaTestOf() const;
  const CBoringFile* list_ = nullptr;
  const CPrmArea* area_ = nullptr;
  bool stale_ = true;  ///< the followed list changed while the table was hidden
  void UpdateCount();
  void EmitSelection();
  std::vector<int> SelectedViewRows() const;
  void ExportCommand();

  CBoringTableModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLineEdit* ranges_[6] = {};
  QCheckBox* inArea_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* csv_ = nullptr;
  QPushButton* clear_ = nullptr;
  std::vector<std::uint8_t> keep_;  ///< selection kept over a rebuild of the shown rows: a flag per row of the list
  bool restoring_ = false;          ///< the kept selection is being put back
  bool refilling_ = false;          ///< SetRows is replacing the rows
  std::vector<std::pair<int, int>> keepBorings_;  ///< the selection kept over SetRows
  const std::map<std::string, bool>* groundChoices_ = nullptr;
};
