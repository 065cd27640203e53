/*
 * Lets the user type or browse to a folder and stays open until the choice passes the caller's
 * check. The line edit is the only store of the path: browsing, clearing and setFolder write to it
 * and folder() reads it trimmed, so accept checks the same text that the caller gets afterwards.
 */
#include "ui/FolderDlg.h"

#include <QDialogButtonBox>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ff/win/MessageBox.h"

CFolderDlg::CFolderDlg(const QString& caption, const QString& initial, Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  field_ = new QLineEdit(initial, this);
  field_->setMinimumWidth(420);
  auto* browse = new QPushButton("...", this);
  browse->setToolTip("読み込み先の指定");
  row->addWidget(field_, 1);
  row->addWidget(browse);
  if (check_) {
    auto* clear = new QPushButton("クリア", this);
    row->addWidget(clear);
    connect(clear, &QPushButton::clicked, field_, &QLineEdit::clear);
  }
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("キャンセル", QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = ui::AskFolder(this, "borings", "読み込み先の指定", field_->text());
    // An empty result means the browse dialog was cancelled, so the typed text must stay.
    if (!chosen.isEmpty()) field_->setText(chosen);
  });
}

QString CFolderDlg::folder() const { return field_->text().trimmed(); }

void CFolderDlg::setFolder(const QString& folder) { field_->setText(folder); }

void CFolderDlg::accept() {
  const std::string chosen = folder().toStdString();
  if (!chosen.empty() && check_) {
    if (const auto message = check_(chosen)) {
      // The check runs again at each OK. Returning before QDialog::accept is what keeps the dialog
      // open for a correction.
      ff::win::ShowMessage(*message);
      field_->setFocus();
      return;
    }
  }
  QDialog::accept();
}
