// 断面の整合チェック: where the project's sections cross, the borders whose elevations on the two sections differ by
// more than the tolerance. A double click on a row asks to open the boundary input on that section at that crossing.
// The tolerance is kept in the user's settings; the transfer warns with the same list before it writes.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "section/Crossings.h"

class QDoubleSpinBox;
class QLabel;
class QTableWidget;
class CBoringFile;

/// The tolerance of the crossing check in metres (user settings; 0.5 until changed).
double CrossingTolerance();
void SetCrossingTolerance(double metres);

/// The pairs over the tolerance as lines for a message ("A-A' × B-B'　沖積粘土層下面　差 0.62 m"), at most `limit`
/// of them and a line saying how many more.
QString DescribeDifferences(const dvboring::CCrossAry& crosses,
                            const std::vector<dvboring::CrossingDifference>& differences, int limit = 10);

class CCrossCheckDlg : public QDialog {
  Q_OBJECT

 public:
  CCrossCheckDlg(const dvboring::CCrossAry& crosses, const CBoringFile& borings, QWidget* parent = nullptr);

  QTableWidget& table() { return *table_; }
  QDoubleSpinBox& tolerance() { return *tolerance_; }
  QLabel& summary() { return *summary_; }
  /// The rows shown (over the tolerance), in table order.
  const std::vector<dvboring::CrossingDifference>& shown() const { return shown_; }
  /// Checks again (after the tolerance changed).
  void Refresh();

 signals:
  /// The user asked to see row's crossing on that section (the one of the pair that the clicked column names; the
  /// first otherwise), at that distance.
  void openRequested(int section, double distance);

 private:
  const dvboring::CCrossAry& crosses_;
  std::vector<dvboring::CrossingDifference> all_;
  std::vector<dvboring::CrossingDifference> shown_;
  QTableWidget* table_ = nullptr;
  QDoubleSpinBox* tolerance_ = nullptr;
  QLabel* summary_ = nullptr;
};
