// Small pieces the section dialogs share: the undo and redo keys and the colour cell.
#pragma once

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <cstdint>
#include <functional>

#include "ui/Colors.h"

/// Ctrl+Z runs undo and Ctrl+Y redo while the owner (or a widget inside it) has the focus.
inline void AddUndoShortcuts(QWidget* owner, const std::function<void()>& undo, const std::function<void()>& redo) {
  auto* u = new QShortcut(QKeySequence::Undo, owner);
  QObject::connect(u, &QShortcut::activated, owner, undo);
  auto* r = new QShortcut(QKeySequence("Ctrl+Y"), owner);
  QObject::connect(r, &QShortcut::activated, owner, redo);
}

/// Shows a colour (0x00BBGGRR) as the face of a button that opens the colour chooser.
inline void SetColourCell(QPushButton* cell, std::uint32_t colour) {
  cell->setStyleSheet(QString("QPushButton { background-color: %1; border: 1px solid #808080; }")
                          .arg(FromColorRef(colour).name()));
}
