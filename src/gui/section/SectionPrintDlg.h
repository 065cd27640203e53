// 印刷: a section printed or saved as a PDF at a standard scale pair on A4 or A3 landscape, with its title block.
#pragma once

#include <QDialog>
#include <functional>

#include "SectionPicture.h"

class QComboBox;
class QLabel;
class QPushButton;
class CSectionGraph;

class CSectionPrintDlg : public QDialog {
  Q_OBJECT

 public:
  /// `graph` is the section as the window shows it (its elevation range is kept; the scale is the sheet's).
  CSectionPrintDlg(const CSectionGraph& graph, const QString& title, QWidget* parent = nullptr);

  QComboBox& horizontal() { return *horizontal_; }
  QComboBox& vertical() { return *vertical_; }
  QComboBox& paper() { return *paper_; }
  QLabel& fitNote() { return *note_; }
  QPushButton& printButton() { return *print_; }
  QPushButton& pdfButton() { return *pdf_; }
  /// The sheet as chosen.
  SectionSheet Sheet() const;
  void SetSite(const QString& site) { site_ = site; }

  /// Writes the PDF; a failure is told.
  bool SavePdf(const QString& path);
  /// PDF保存...: asks for the file name, then SavePdf.
  void SavePdfAs();
  /// 印刷...: the printer dialog, then the sheet on the printer.
  void Print();

  /// The file name question (a seam for tests): the suggested path in, the chosen path out (empty: cancelled).
  std::function<QString(const QString& suggested)> askPdfPath;

 private:
  void Update();

  const CSectionGraph& graph_;
  QString title_;
  QString site_;
  QComboBox* horizontal_ = nullptr;
  QComboBox* vertical_ = nullptr;
  QComboBox* paper_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* pdf_ = nullptr;
};
