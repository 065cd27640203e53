/*
 * Turns a message's kind and button set into a ready QMessageBox and, on the asking path, runs it
 * and translates Qt's answer back into the sink's own. Building is split from running so that a
 * box can also be made without being opened.
 */
#include "MessageBoxes.h"

#include <algorithm>

namespace ui {

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                                            ff::win::MessageKind kind, ff::win::MessageButtons buttons) {
  using ff::win::MessageButtons;
  // The pointer owns the box even though it has a parent, so it must be released before the parent
  // is destroyed, or the box would be deleted twice.
  auto box = std::make_unique<QMessageBox>(parent);
  const QString body = QString::fromStdString(text);
  box->setWindowTitle(QString::fromStdString(caption));
  box->setText(body);
  int widest = 0;
  for (const QString& line : body.split('\n')) widest = std::max(widest, box->fontMetrics().horizontalAdvance(line));
  // The style sheet addresses the text label by Qt's internal object name. A widest line of 400 px
  // gives 408; one of 1200 px is held at 900 and may wrap.
  box->setStyleSheet(QString("QLabel#qt_msgbox_label { min-width: %1px; }").arg(std::min(widest + 8, 900)));
  switch (kind) {
    case ff::win::MessageKind::Information: box->setIcon(QMessageBox::Information); break;
    case ff::win::MessageKind::Exclamation: box->setIcon(QMessageBox::Warning); break;
    case ff::win::MessageKind::Question: box->setIcon(QMessageBox::Question); break;
    case ff::win::MessageKind::Plain: break;
  }
  switch (buttons) {
    case MessageButtons::Ok: box->setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::OkCancel: box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::YesNo: box->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::YesNoCancel:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  return box;
}

ff::win::MessageAnswer AskMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                                     ff::win::MessageKind kind, ff::win::MessageButtons buttons) {
  using ff::win::MessageAnswer;
  const std::unique_ptr<QMessageBox> box = MakeMessageBox(parent, text, caption, kind, buttons);
  // Closing by Esc yields Qt's escape button: Cancel where present, otherwise the single button,
  // so an Ok box still answers Ok.
  switch (box->exec()) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return MessageAnswer::Cancel;
  }
}

}  // namespace ui
