// The message boxes of the window's message sink: the kind's icon, the buttons asked for, and wide enough for the
// longest line so that no line breaks in the middle of a word.
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

#include "ff/win/MessageBox.h"

namespace ui {
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                                            ff::win::MessageKind kind, ff::win::MessageButtons buttons);
/// Opens the box and waits for the answer (a box closed otherwise answers Cancel).
ff::win::MessageAnswer AskMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                                     ff::win::MessageKind kind, ff::win::MessageButtons buttons);
}  // namespace ui
