// The soil table dialogs: 地層の色調対応表 (soil names to soil types), 凡例の色調 (soil types and their N-value colour
// classes) and 地層分類（色調用）の選択 (pick a soil type). The first two edit a copy of the program's tables; OK with a
// real change puts the copy in place and writes the table's file at once.
#pragma once

#include <QDialog>
#include <QString>

#include "soil/SoilSetting.h"

class QPushButton;
class QTableWidget;

class CSoilNameListDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSoilNameListDlg(CSoilSetting& soils, QWidget* parent = nullptr);
  QTableWidget& grid() { return *grid_; }
  const CSoilNameAry& working() const { return work_.names; }

  void AddRow();
  void InsertRow();
  void RemoveRow();
  /// The type selection for a row; the chosen type goes into its second column.
  void ChooseType(int row);
  /// CSV書き出し of the grid's rows. False (with the message) when the file cannot be written.
  bool ExportCsv(const QString& path);
  /// CSV読み込み. On failure the previous rows come back and the message is shown.
  bool ImportCsv(const QString& path);
  /// Refuses incomplete rows; an unchanged table closes as Cancel; a changed one is put in place and written.
  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill();
  void ReadGrid();
  void SetRow(int row, const CSoilName& name);

  CSoilSetting& soils_;
  CSoilSetting work_;
  QTableWidget* grid_ = nullptr;
};

class CSoilTypeListDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSoilTypeListDlg(CSoilSetting& soils, QWidget* parent = nullptr);
  QTableWidget& types() { return *types_; }
  QTableWidget& classes() { return *classes_; }
  const CSoilTypeAry& working() const { return work_; }

  void AddType();
  void InsertType();
  void RemoveType();
  void AddClass();
  void InsertClass();
  void RemoveClass();
  /// Sets the colour of a class of the selected type (what the colour chooser does on OK).
  void SetClassColor(int row, std::uint32_t color);
  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillTypes();
  void FillClasses();
  void UpdateButtons();
  CSoilType* SelectedType();

  CSoilSetting& soils_;
  CSoilTypeAry work_;
  QTableWidget* types_ = nullptr;
  QTableWidget* classes_ = nullptr;
  QPushButton* insertType_ = nullptr;
  QPushButton* removeType_ = nullptr;
  QPushButton* addClass_ = nullptr;
  QPushButton* insertClass_ = nullptr;
  QPushButton* removeClass_ = nullptr;
  int shownType_ = -1;
  bool filling_ = false;
};

class CSoilTypeSelectDlg : public QDialog {
  Q_OBJECT

 public:
  CSoilTypeSelectDlg(const CSoilTypeAry& types, const QString& current, QWidget* parent = nullptr);
  QTableWidget& grid() { return *grid_; }
  /// The type chosen on OK.
  QString chosen() const { return chosen_; }
  /// Without a current row nothing happens.
  void accept() override;

 private:
  QTableWidget* grid_ = nullptr;
  QString chosen_;
};
