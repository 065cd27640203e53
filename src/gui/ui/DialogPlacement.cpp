#include "ui/DialogPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {

QString KeyOf(const QDialog* dialog) { return QString("dialogs/") + dialog->metaObject()->className(); }

}  // namespace

void CDialogPlacement::MakeOkTheDefault(QDialog& dialog) {
  // A push button beside a field ("...", 既定, 変更) would otherwise take Enter while it has the focus. Dialogs
  // without an OK in a button box keep their buttons as they are.
  QPushButton* ok = nullptr;
  for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
    for (QAbstractButton* b : box->buttons()) {
      if (!ok && box->buttonRole(b) == QDialogButtonBox::AcceptRole) ok = qobject_cast<QPushButton*>(b);
    }
  }
  if (!ok) return;
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (!qobject_cast<QDialogButtonBox*>(button->parentWidget())) button->setAutoDefault(false);
  }
  ok->setDefault(true);
}

void CDialogPlacement::Install() {
  static CDialogPlacement* filter = new CDialogPlacement;
  qApp->installEventFilter(filter);
}

bool CDialogPlacement::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide) return false;
  auto* dialog = qobject_cast<QDialog*>(watched);
  // Message boxes and the toolkit's own file dialogs place themselves.
  if (!dialog || !dialog->isWindow() || qobject_cast<QMessageBox*>(dialog) ||
      QString(dialog->metaObject()->className()).startsWith("Q")) {
    return false;
  }
  QSettings settings;
  if (type == QEvent::Show) {
    if (!dialog->property("dvPlaced").toBool()) {
      dialog->setProperty("dvPlaced", true);
      MakeOkTheDefault(*dialog);
      const QByteArray saved = settings.value(KeyOf(dialog)).toByteArray();
      if (!saved.isEmpty()) dialog->restoreGeometry(saved);
    }
  } else {
    settings.setValue(KeyOf(dialog), dialog->saveGeometry());
  }
  return false;
}
