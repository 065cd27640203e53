// Answers the next modal dialog of a type once the event loop that runs it starts (window tests).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace dvtest {

template <typename T, typename F>
void AnswerNextDialog(F answer) {
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
        answer(*d);
        return;
      }
    }
  });
}

}  // namespace dvtest
