#include "ui/ProgressDlg.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CProgressDlg::CProgressDlg(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  line1_ = new QLabel(this);
  line2_ = new QLabel(this);
  // A long file name wraps, so that the counter after it stays in view.
  for (QLabel* line : {line1_, line2_}) line->setWordWrap(true);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 0);  // busy until a range is known
  cancel_ = new QPushButton("キャンセル", this);
  layout->addWidget(line1_);
  layout->addWidget(line2_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, &CProgressDlg::RequestCancel);
  setMinimumWidth(420);
}

void CProgressDlg::SetLine1(const std::string& text) {
  line1_->setText(QString::fromStdString(text));
  FitLines();
  Pump();
}

void CProgressDlg::SetLine2(const std::string& text) {
  line2_->setText(QString::fromStdString(text));
  FitLines();
  Pump();
}

void CProgressDlg::FitLines() {
  // The window grows (never shrinks, so that it does not jump) to the height of the wrapped lines.
  if (!layout()) return;
  layout()->activate();
  const int needed = layout()->totalHeightForWidth(width());
  if (needed > height()) resize(width(), needed);
}

void CProgressDlg::SetRange(int steps) {
  // A count of zero or less gives the range 0 to 0, which Qt draws as a busy bar.
  bar_->setRange(0, std::max(steps, 0));
  bar_->setValue(0);
  Pump();
}

void CProgressDlg::Step() {
  // Steps beyond the announced count leave the bar at its maximum.
  if (bar_->value() < bar_->maximum()) bar_->setValue(bar_->value() + 1);
  Pump();
}

QString CProgressDlg::line1() const { return line1_->text(); }
QString CProgressDlg::line2() const { return line2_->text(); }
int CProgressDlg::position() const { return bar_->value(); }
int CProgressDlg::steps() const { return bar_->maximum(); }

void CProgressDlg::RequestCancel() {
  cancelled_ = true;
  cancel_->setEnabled(false);
}

void CProgressDlg::Pump() {
  if (!isVisible()) show();
  if (!pump_) return;
  // Input to other windows is blocked by the modal window; only this one's button and repaints get through.
  QApplication::processEvents(QEventLoop::AllEvents, 20);
}

CProgressFromWorker::~CProgressFromWorker() {
  if (deleteWhenDone_) QMetaObject::invokeMethod(dialog_, [d = dialog_] { d->deleteLater(); }, Qt::QueuedConnection);
}

void CProgressFromWorker::SetLine1(const std::string& text) { Post([text](CProgressDlg* d) { d->SetLine1(text); }); }
void CProgressFromWorker::SetLine2(const std::string& text) { Post([text](CProgressDlg* d) { d->SetLine2(text); }); }
void CProgressFromWorker::SetRange(int steps) { Post([steps](CProgressDlg* d) { d->SetRange(steps); }); }
void CProgressFromWorker::Step() { Post([](CProgressDlg* d) { d->Step(); }); }
