/*
 * Restores and saves the geometry of top-level dialogs from one application-wide event filter: a
 * Show event reads what is stored under the dialog's class name, a Hide event writes it back, and
 * both events still reach the dialog because the filter returns false.
 */
#include "ui/DialogPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QSettings>

namespace {

QString KeyOf(const QDialog* dialog) { return QString("dialogs/") + dialog->metaObject()->className(); }

}  // namespace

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
    // Hiding and reshowing one instance sends Show again; the property limits the restore to the
    // first time.
    if (!dialog->property("dvPlaced").toBool()) {
      dialog->setProperty("dvPlaced", true);
      const QByteArray saved = settings.value(KeyOf(dialog)).toByteArray();
      if (!saved.isEmpty()) dialog->restoreGeometry(saved);
    }
  } else {
    settings.setValue(KeyOf(dialog), dialog->saveGeometry());
  }
  return false;
}
