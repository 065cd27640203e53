/*
 * Shows the sheet of one boring in a window of its own, with a tool bar for zoom, paper, scale,
 * fill and empty columns, and writes it to printer, PDF or PNG. The window owns the graph, and the
 * view paints from a reference to it, so settings are changed in that one object in place. A
 * setter changes the graph first, then brings its control in line, then has the view take the new
 * state. Controls call the same setters, so a choice by the user and a call from code take one
 * path. Printing and saving read the same graph and therefore come out with the settings on
 * screen.
 */
#include "boringlog/BoringLogWindow.h"
#include "project/ProjectSignals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "boring/BoringReader.h"
#include "boringlog/BoringLogView.h"
#include "ff/win/MessageBox.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
// An A4 page (210 × 297 mm) comes to about 1654 × 2339 pixels at this resolution.
constexpr double kPngDpi = 200;
}  // namespace

// Returns null after telling the user when the file cannot be read. Otherwise the window comes
// back not yet shown, and it deletes itself on closing, so a caller must not delete it again or
// use the pointer after that.
CBoringLogWindow* CBoringLogWindow::Open(const std::string& xmlPath, const CSoilSetting* soils, QWidget* parent) {
  CBoringLog log;
  if (const BoringReadResult read = ReadBoring(xmlPath, nullptr, &log); !read) {
    ff::win::ShowMessage(xmlPath + "\nボーリングデータファイルを読み込めないため、柱状図を表示できません。\n" +
                         read.UserText());
    return nullptr;
  }
  return new CBoringLogWindow(xmlPath, std::make_unique<CBoringLogGraph>(std::move(log), soils), parent);
}

CBoringLogWindow::CBoringLogWindow(std::string xmlPath, std::unique_ptr<CBoringLogGraph> graph, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(std::move(xmlPath)), graph_(std::move(graph)) {
  setAttribute(Qt::WA_DeleteOnClose);
  const std::string& name = graph_->log().boringName;
  setWindowTitle("柱状図 - " + (name.empty() ? QFileInfo(Q(path_)).fileName() : Q(name)));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  // The view keeps a reference, not a copy: graph_ must stay the same object for as long as the
  // view paints.
  view_ = new CBoringLogView(*graph_, this);
  layout->addWidget(view_, 1);
  status_ = new QLabel(this);
  status_->setContentsMargins(6, 3, 6, 3);
  status_->setText("PNG保存はページごとに1ファイル（名前_1.png, 名前_2.png …）を書きます。");
  layout->addWidget(status_);

  bar->addAction("拡大", view_, &CBoringLogView::ZoomIn)->setShortcut(QKeySequence::ZoomIn);
  bar->addAction("縮小", view_, &CBoringLogView::ZoomOut)->setShortcut(QKeySequence::ZoomOut);
  bar->addSeparator();
  bar->addWidget(new QLabel(" 用紙: ", bar));
  paper_ = new QComboBox(bar);
  // Filled before the signal is connected: the first item added to an empty combo box becomes
  // current and emits currentIndexChanged, which would run SetPaper in the middle of construction.
  paper_->addItems({"A4 縦", "A3 縦"});
  bar->addWidget(paper_);
  pages_ = new QLabel(bar);
  pages_->setContentsMargins(8, 0, 8, 0);
  bar->addWidget(pages_);
  bar->addSeparator();
  bar->addAction("印刷...", this, &CBoringLogWindow::Print)->setShortcut(QKeySequence::Print);
  bar->addAction("PDF保存...", this, &CBoringLogWindow::SavePdfCommand);
  QAction* png = bar->addAction("PNG保存...", this, &CBoringLogWindow::SavePngCommand);
  png->setToolTip("ページごとに1ファイル（名前_1.png, 名前_2.png …）に保存します");
  connect(paper_, &QComboBox::currentIndexChanged, this, [this](int index) {
    SetPaper(index == 1 ? CBoringLogGraph::Paper::A3 : CBoringLogGraph::Paper::A4);
  });
  bar->addWidget(new QLabel(" 縮尺: ", bar));
  scale_ = new QComboBox(bar);
  // Each item carries its scale as data, so the handler needs no table of its own. The automatic
  // choice must stay at index 0, where SetScale and UpdatePageCount expect it.
  scale_->addItem("自動", CBoringLogGraph::kAutoScale);
  for (const int n : logsheet::kScales) scale_->addItem(QString("1:%1").arg(n), n);
  scale_->setToolTip("自動: 1:100、深いボーリングはページ数に収まる縮尺");
  bar->addWidget(scale_);
  connect(scale_, &QComboBox::currentIndexChanged, this, [this](int index) { SetScale(scale_->itemData(index).toInt()); });
  bar->addWidget(new QLabel(" 柱状図の塗り: ", bar));
  fill_ = new QComboBox(bar);
  // The order of these items is repeated in the handler below and in SetFill; all three must
  // change together.
  fill_->addItems({"土質の色", "白黒", "N値区分の色"});
  bar->addWidget(fill_);
  connect(fill_, &QComboBox::currentIndexChanged, this, [this](int index) {
    SetFill(index == 1 ? CBoringLogGraph::Fill::Mono : index == 2 ? CBoringLogGraph::Fill::NClass
                                                                   : CBoringLogGraph::Fill::TypeColour);
  });
  hideEmpty_ = new QCheckBox("空の列を省く", bar);
  hideEmpty_->setChecked(graph_->HidesEmptyColumns());
  hideEmpty_->setToolTip("ファイルに記載のない列（色調・相対密度・試料採取など）を表示しません");
  bar->addWidget(hideEmpty_);
  connect(hideEmpty_, &QCheckBox::toggled, this, &CBoringLogWindow::SetHideEmptyColumns);

  // Both save commands ask through this member and take an empty answer as cancelled. The key
  // "log" is the one SuggestedPath uses for its start folder.
  askSavePath = [this](const QString& caption, const QString& suggested, const QString& filter) {
    return ui::AskSaveFile(this, "log", caption, suggested, filter);
  };
  UpdatePageCount();
  // The window goes away with the window it belongs to.
  if (parent) parent->window()->installEventFilter(this);
  // Wide enough for a page plus the gaps and 40 pixels to spare, up to 1100: at 4 pixels per mm an
  // A4 page gives 840 + 24 + 40 = 904.
  const double pageWidth = view_->PixelsPerMm() * graph_->PageSizeMm().width();
  resize(std::min(1100, static_cast<int>(pageWidth) + 2 * CBoringLogView::kGap + 40), 900);
}

bool CBoringLogWindow::eventFilter(QObject* watched, QEvent* event) {
  // Closing the main window hides it; minimising it hides it spontaneously and leaves the log windows be.
  if (event->type() == QEvent::Hide && !event->spontaneous() && parentWidget() && watched == parentWidget()->window()) {
    // With WA_DeleteOnClose the deletion is deferred to the event loop, so this object is still
    // valid for the call below.
    close();
  }
  return QWidget::eventFilter(watched, event);
}

// The connection has this window as its context and ends with it, so notices may outlive the
// window. Changes that leave the soils alone are ignored.
void CBoringLogWindow::Follow(CProjectSignals& notices) {
  connect(&notices, &CProjectSignals::changed, this, [this](const ProjectChange& change) {
    if (change.Has(kPartSoils)) SoilsChanged();
  });
}

void CBoringLogWindow::SoilsChanged() {
  graph_->SoilsChanged();
  view_->UpdatePages();
}

void CBoringLogWindow::SetPaper(CBoringLogGraph::Paper paper) {
  graph_->SetPaper(paper);
  const int index = paper == CBoringLogGraph::Paper::A3 ? 1 : 0;
  // Setting the index emits the signal and enters SetPaper once more; that inner call finds the
  // index already equal, which ends the recursion. The other setters rely on the same check.
  if (paper_->currentIndex() != index) paper_->setCurrentIndex(index);
  view_->UpdatePages();
  UpdatePageCount();
}

void CBoringLogWindow::SetScale(int scale) {
  graph_->SetScale(scale);
  // findData gives -1 for a scale that is not in the list; the combo box then keeps its choice.
  const int index = graph_->AutoScale() ? 0 : scale_->findData(scale);
  if (index >= 0 && scale_->currentIndex() != index) scale_->setCurrentIndex(index);
  view_->UpdatePages();
  UpdatePageCount();
}

// The fill changes colours only, so the page count is not taken again.
void CBoringLogWindow::SetFill(CBoringLogGraph::Fill fill) {
  graph_->SetFill(fill);
  const int index = fill == CBoringLogGraph::Fill::Mono ? 1 : fill == CBoringLogGraph::Fill::NClass ? 2 : 0;
  if (fill_->currentIndex() != index) fill_->setCurrentIndex(index);
  view_->UpdatePages();
}

void CBoringLogWindow::SetHideEmptyColumns(bool hide) {
  graph_->SetHideEmptyColumns(hide);
  if (hideEmpty_->isChecked() != hide) hideEmpty_->setChecked(hide);
  view_->UpdatePages();
}

void CBoringLogWindow::UpdatePageCount() {
  // Paper and scale both decide how much depth fits on a page, so their setters call this after
  // changing the graph.
  pages_->setText(QString("全 %1 ページ").arg(graph_->PageCount()));
  // The automatic choice names the scale it took.
  if (scale_) scale_->setItemText(0, graph_->AutoScale() ? QString("自動（1:%1）").arg(graph_->Scale()) : "自動");
}

// A boring without a name takes the XML file's name without its last extension. "No.1/2" with
// suffix "pdf" gives "柱状図_No.1_2.pdf".
QString CBoringLogWindow::SuggestedPath(const QString& suffix) const {
  const QFileInfo xml(Q(path_));
  const QString name = graph_->log().boringName.empty() ? xml.completeBaseName() : Q(graph_->log().boringName);
  QString safe = name;
  for (QChar& c : safe) {
    // Windows refuses these characters in file names, and a slash would also split the name into
    // folders.
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') c = '_';
  }
  // Offered where logs were saved last (else the documents folder), not beside the boring data.
  return QDir(ui::StartFolder("log")).filePath("柱状図_" + safe + "." + suffix);
}

QString CBoringLogWindow::PrintDocName() const {
  // The file name the print dialog offers for printing to a file is this name with its last extension replaced:
  // given with ".pdf", a boring name with a dot of its own ("No.1") stays whole.
  return QFileInfo(SuggestedPath("pdf")).fileName();
}

bool CBoringLogWindow::SavePdf(const QString& path) {
  if (!graph_->SavePdf(path)) {
    status_->setText("PDFを保存できませんでした。");
    ff::win::ShowMessage(path.toStdString() + "\nファイルに書き込めません。");
    return false;
  }
  status_->setText(QString("PDF（全 %1 ページ）を保存しました: %2").arg(graph_->PageCount()).arg(QDir::toNativeSeparators(path)));
  return true;
}

// The messages name the files returned by the graph, not path, because several pages go to
// numbered files beside it. An empty list means failure.
QStringList CBoringLogWindow::SavePng(const QString& path) {
  const QStringList written = graph_->SavePng(path, kPngDpi);
  if (written.isEmpty()) {
    status_->setText("PNGを保存できませんでした。");
    ff::win::ShowMessage(path.toStdString() + "\nファイルに書き込めません。");
    return {};
  }
  if (written.size() == 1) {
    status_->setText("PNGを保存しました: " + QDir::toNativeSeparators(written[0]));
  } else {
    status_->setText(QString("PNGをページごとに %1 ファイル保存しました: %2 〜 %3")
                         .arg(written.size())
                         .arg(QDir::toNativeSeparators(written.first()))
                         .arg(QFileInfo(written.last()).fileName()));
  }
  return written;
}

void CBoringLogWindow::SavePdfCommand() {
  const QString path = askSavePath("PDF保存", SuggestedPath("pdf"), "PDF ファイル (*.pdf)");
  if (!path.isEmpty()) SavePdf(path);
}

void CBoringLogWindow::SavePngCommand() {
  const int pages = graph_->PageCount();
  // Every %1 takes the page count, while 名前_1 is literal: three pages read "名前_1.png 〜 名前_3.png の
  // 3 ファイル".
  const QString caption = pages == 1 ? QString("PNG保存")
                                     : QString("PNG保存（%1 ページ: 名前_1.png 〜 名前_%1.png の %1 ファイル）").arg(pages);
  const QString path = askSavePath(caption, SuggestedPath("png"), "PNG 画像 (*.png)");
  if (!path.isEmpty()) SavePng(path);
}

void CBoringLogWindow::Print() {
  QPrinter printer(QPrinter::HighResolution);
  const bool a3 = graph_->paper() == CBoringLogGraph::Paper::A3;
  printer.setPageLayout(QPageLayout(QPageSize(a3 ? QPageSize::A3 : QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  // Puts the painter's origin at the paper's corner instead of the printable area's; the sheet
  // brings its own margin.
  printer.setFullPage(true);
  printer.setDocName(PrintDocName());
  printer.setFromTo(1, graph_->PageCount());
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle("印刷");
  dialog.setMinMax(1, graph_->PageCount());
  if (dialog.exec() != QDialog::Accepted) return;
  int first = 0, last = graph_->PageCount() - 1;
  if (printer.printRange() == QPrinter::PageRange) {
    // The dialog counts pages from 1, the graph from 0, and the range is cut to the pages there
    // are: 2 to 9 of a 5-page log gives first 1 and last 4.
    first = std::max(0, printer.fromPage() - 1);
    last = std::min(last, printer.toPage() - 1);
  }
  QPainter p;
  if (!p.begin(&printer)) {
    ff::win::ShowMessage("印刷を開始できませんでした。");
    return;
  }
  // The sheet is fitted to the printer's paper, which may differ from the chosen size.
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QSizeF mm = graph_->PageSizeMm();
  // The smaller ratio keeps the whole page on the paper in its proportions. An A3 sheet on A4
  // paper of 4960 pixels' width gets 4960 / 297, about 16.7 pixels per mm, instead of 23.6 for an
  // A4 sheet.
  const double s = std::min(paper.width() / mm.width(), paper.height() / mm.height());
  for (int page = first; page <= last; ++page) {
    // begin() has already opened the first page; a new one here for it too would put out a blank
    // sheet.
    if (page > first) printer.newPage();
    graph_->PaintPage(p, page, s);
  }
  p.end();
  status_->setText(QString("%1 ページを印刷しました。").arg(last - first + 1));
}
