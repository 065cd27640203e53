// CSelAxisNoDlg ("平面直角座標系の選択"): the zone from a list of the 19 zones or by a click on the map of Japan.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTableWidget>
#include <filesystem>
#include <memory>

#include "geo/SelAxisNoModel.h"

class CSelAxisNoDlg : public QDialog {
  Q_OBJECT

 public:
  /// programFolder holds "keiarea.csv" and the pictures "zone_map.png" and "zone_info.png".
  CSelAxisNoDlg(std::uint32_t currentZone, const std::filesystem::path& programFolder, QWidget* parent = nullptr);

  /// The zone to keep: the chosen one after OK, else the zone the dialog opened with.
  std::uint32_t Result() const { return model_->Result(result() == QDialog::Accepted, opened_); }
  CSelAxisNoModel& model() { return *model_; }
  /// Redraws the grid's checks and colours and the region text from the model.
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<CSelAxisNoModel> model_;
  std::uint32_t opened_;
  std::filesystem::path folder_;
  QTableWidget* grid_ = nullptr;
  QLabel* map_ = nullptr;
  QLabel* region_ = nullptr;
};
