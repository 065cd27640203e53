// Dialogs open where the user last left them: the placement of every dialog is kept in the user settings under its
// class name when it closes and given back when a dialog of that class opens again. When a dialog first shows,
// Enter is given to its OK button (MakeOkTheDefault).
#pragma once

#include <QObject>

class QDialog;

class CDialogPlacement : public QObject {
  Q_OBJECT

 public:
  /// Watches every dialog of the application (installs itself as an application-wide event filter).
  static void Install();
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// The dialog's OK (the accept button of its button box) becomes the default button, and no other push button
  /// takes Enter when it has the focus.
  static void MakeOkTheDefault(QDialog& dialog);
};
