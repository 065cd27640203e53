/*
 * Sends events that can start a command through the manager's RunGuarded once a manager is set,
 * and the others through a plain catch that ends in a general message.
 */
#include "GuardedApplication.h"

#include <cstdio>
#include <exception>

#include "app/ManagerApp.h"
#include "ff/win/MessageBox.h"

namespace {

CManagerApp* gManager = nullptr;

bool StartsCommand(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Drop:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CGuardedApplication::SetManager(CManagerApp* manager) { gManager = manager; }

bool CGuardedApplication::notify(QObject* receiver, QEvent* event) {
  if (gManager != nullptr && StartsCommand(event->type())) {
    // Stays true when the handler throws before the assignment, so a failed event counts as
    // handled and Qt does not offer it to a parent widget.
    bool handled = true;
    gManager->RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
  }
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dvboring: %s\n", e.what());
  } catch (...) {
  }
  ff::win::ShowMessage("処理中にエラーが発生しました。", ff::win::MessageKind::Exclamation);
  return true;
}
