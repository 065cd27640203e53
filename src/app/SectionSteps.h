// CSectionSteps: the flow panel's 断面設定 commands. 追加 and 変更 open the section dialog (modeless, with the map's
// section tool on, the window busy), 削除 asks first, 境界線入力 opens the boundary editor on the current section,
// 断面の整合チェック lists the borders that differ where sections cross. Each dialog's session is one step of the
// project's history; its live edits are told to the views as they happen.
#pragma once

#include <QObject>

class CCrossDlg;
class CMainFrame;
class CManagerApp;

class CSectionSteps : public QObject {
  Q_OBJECT

 public:
  CSectionSteps(CMainFrame& frame, CManagerApp& app);

  /// 追加 (change false: a new section) and 変更 (the current section).
  void CrossStep(bool change);
  CCrossDlg* crossDialog() const { return crossDlg_; }
  /// 削除: the current section, after the question.
  void DeleteCross();
  /// 境界線入力 on the current section; with a distance, the view shows that place of the section.
  void BorderStep(double showDistance = -1);
  /// 断面の整合チェック: a double click on a difference opens 境界線入力 there.
  void CrossCheckStep();
  /// Before the transfer: true when the sections agree at their crossings or the user goes on regardless.
  bool CrossingsAgreeOrGoOn();

 private:
  CMainFrame& frame_;
  CManagerApp& app_;
  CCrossDlg* crossDlg_ = nullptr;
};
