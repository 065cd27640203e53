/*
 * Lets the user choose a scale pair and a paper size and sends the resulting sheet to a PDF file
 * or a printer. The three combo boxes hold the choice, which Sheet reads afresh for each use. A
 * change in one of them runs Update, which tests the fit and switches the note and both output
 * buttons.
 */
#include "SectionPrintDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "SectionGraph.h"
#include "ff/win/MessageBox.h"
#include "ui/FileDialogs.h"

// The graph is kept by reference and must outlive the dialog; the title is copied.
CSectionPrintDlg::CSectionPrintDlg(const CSectionGraph& graph, const QString& title, QWidget* parent)
    : QDialog(parent), graph_(graph), title_(title) {
  setWindowTitle("印刷");
  horizontal_ = new QComboBox(this);
  // The denominator travels as item data, which is what Sheet reads; the "1:N" text is for display
  // alone.
  for (const int n : SheetHorizontalScales()) horizontal_->addItem(QString("1:%1").arg(n), n);
  vertical_ = new QComboBox(this);
  for (const int n : SheetVerticalScales()) vertical_->addItem(QString("1:%1").arg(n), n);
  paper_ = new QComboBox(this);
  paper_->addItem("A4 横", false);
  paper_->addItem("A3 横", true);
  // Selected before the signals are connected, because Update uses the note and buttons, which do
  // not exist yet.
  horizontal_->setCurrentIndex(horizontal_->findData(1000));
  vertical_->setCurrentIndex(vertical_->findData(100));
  note_ = new QLabel(this);
  note_->setStyleSheet("color: #c00000;");
  note_->setWordWrap(true);
  for (QComboBox* box : {horizontal_, vertical_, paper_}) {
    connect(box, &QComboBox::currentIndexChanged, this, &CSectionPrintDlg::Update);
  }
  print_ = new QPushButton("印刷...", this);
  pdf_ = new QPushButton("PDF保存...", this);
  connect(print_, &QPushButton::clicked, this, &CSectionPrintDlg::Print);
  connect(pdf_, &QPushButton::clicked, this, &CSectionPrintDlg::SavePdfAs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText("閉じる");
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel("水平縮尺", this), 0, 0);
  form->addWidget(horizontal_, 0, 1);
  form->addWidget(new QLabel("鉛直縮尺", this), 1, 0);
  form->addWidget(vertical_, 1, 1);
  form->addWidget(new QLabel("用紙", this), 2, 0);
  form->addWidget(paper_, 2, 1);
  auto* actions = new QHBoxLayout;
  actions->addWidget(print_);
  actions->addWidget(pdf_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note_);
  layout->addLayout(actions);
  layout->addWidget(buttons);
  askPdfPath = [this](const QString& suggested) {
    return ui::AskSaveFile(this, "picture", "PDF保存", suggested, "PDF ファイル (*.pdf)");
  };
  // Sets the note and buttons for the starting choice, which sent no signal.
  Update();
}

SectionSheet CSectionPrintDlg::Sheet() const {
  SectionSheet sheet;
  sheet.horizontal = horizontal_->currentData().toInt();
  sheet.vertical = vertical_->currentData().toInt();
  sheet.a3 = paper_->currentData().toBool();
  sheet.site = site_;
  return sheet;
}

void CSectionPrintDlg::Update() {
  const bool fits = SectionFitsSheet(graph_, Sheet());
  note_->setText(fits ? QString() : "この縮尺では断面が用紙に収まりません。縮尺を小さくするか、A3 を選んでください。");
  note_->setVisible(!fits);
  print_->setEnabled(fits);
  pdf_->setEnabled(fits);
}

bool CSectionPrintDlg::SavePdf(const QString& path) {
  // Tested here as well, since SavePdf can be called without the button, and so that a poor fit
  // gets its own message instead of the one for a failed write.
  if (!SectionFitsSheet(graph_, Sheet())) {
    ff::win::ShowMessage("この縮尺では断面が用紙に収まりません。", ff::win::MessageKind::Exclamation);
    return false;
  }
  if (!SaveSectionSheetPdf(graph_, title_, Sheet(), path)) {
    ff::win::ShowMessage("PDF を保存できませんでした。\nファイル名=" + path.toStdString(),
                         ff::win::MessageKind::Exclamation);
    return false;
  }
  return true;
}

void CSectionPrintDlg::SavePdfAs() {
  QString name = title_.trimmed();
  // Replaces characters that Windows does not allow in file names: "A/B:1" becomes "A_B_1".
  for (const QChar c : QString("\\/:*?\"<>|")) name.replace(c, '_');
  if (name.isEmpty()) name = "断面図";
  QString path = askPdfPath(name + ".pdf");
  if (path.isEmpty()) return;
  // "x.PDF" stays as it is, while "x.v2" becomes "x.v2.pdf".
  if (!path.endsWith(".pdf", Qt::CaseInsensitive)) path += ".pdf";
  SavePdf(path);
}

void CSectionPrintDlg::Print() {
  const SectionSheet sheet = Sheet();
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(QPageLayout(QPageSize(sheet.a3 ? QPageSize::A3 : QPageSize::A4), QPageLayout::Landscape,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  // Puts the painter's origin at the paper's corner instead of the printable area's, as the
  // sheet's millimetre layout needs.
  printer.setFullPage(true);
  printer.setDocName("断面図 " + title_);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle("印刷");
  if (dialog.exec() != QDialog::Accepted) return;
  QPainter p;
  if (!p.begin(&printer)) {
    ff::win::ShowMessage("印刷を開始できませんでした。");
    return;
  }
  // Drawn on the paper at the printer's resolution, so that the scale holds on the paper chosen.
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const bool painted = PaintSectionSheet(p, QRectF(QPointF(0, 0), paper.size()), graph_, title_, sheet,
                                         printer.resolution());
  p.end();
  // The fit is tested again at the printer's resolution, so painting can be refused although the
  // button was enabled.
  if (!painted) ff::win::ShowMessage("この縮尺では断面が用紙に収まりません。", ff::win::MessageKind::Exclamation);
}
