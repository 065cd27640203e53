// CProgressDlg: the modal progress window of long work that runs on the window's thread (imports, downloads,
// waiting for an outside program). Every update repaints it and handles pending events, so the program stays
// responsive and the キャンセル button is heard; the work asks Cancelled() between its steps.
#pragma once

#include <QDialog>
#include <atomic>

#include "ff/win/Progress.h"
#include "ff/win/RunExe.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg : public QDialog, public ff::win::IProgress, public ff::win::ICancelSource {
  Q_OBJECT

 public:
  explicit CProgressDlg(const QString& title, QWidget* parent = nullptr);

  void SetLine1(const std::string& text) override;
  void SetLine2(const std::string& text) override;
  void SetRange(int steps) override;
  void Step() override;
  bool Cancelled() const override { return cancelled_; }
  void Finish() override { hide(); }
  bool CancelRequested() const override { return cancelled_; }

  QString line1() const;
  QString line2() const;
  int position() const;
  int steps() const;
  /// The same as the キャンセル button.
  void RequestCancel();
  /// Off when the work runs on another thread and this window only shows what it is told (events are then handled
  /// by the window's own loop).
  void SetPumpEvents(bool pump) { pump_ = pump; }

 protected:
  void reject() override { RequestCancel(); }  // Esc and the close box ask to stop; the work closes the window

 private:
  void Pump();
  void FitLines();
  QLabel* line1_ = nullptr;
  QLabel* line2_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::atomic<bool> cancelled_{false};
  bool pump_ = true;
};

/// The reports of work running on another thread, passed to a progress window on the window's thread (queued); the
/// cancel flag is read directly. deleteWhenDone: the window is deleted, queued after the last report, when this ends.
class CProgressFromWorker : public ff::win::IProgress {
 public:
  explicit CProgressFromWorker(CProgressDlg* dialog, bool deleteWhenDone = false)
      : dialog_(dialog), deleteWhenDone_(deleteWhenDone) {}
  ~CProgressFromWorker() override;
  CProgressFromWorker(const CProgressFromWorker&) = delete;
  CProgressFromWorker& operator=(const CProgressFromWorker&) = delete;

  void SetLine1(const std::string& text) override;
  void SetLine2(const std::string& text) override;
  void SetRange(int steps) override;
  void Step() override;
  bool Cancelled() const override { return dialog_->Cancelled(); }

 private:
  template <typename F>
  void Post(F f) {
    QMetaObject::invokeMethod(dialog_, [d = dialog_, f] { f(d); }, Qt::QueuedConnection);
  }
  CProgressDlg* dialog_;
  bool deleteWhenDone_;
};
