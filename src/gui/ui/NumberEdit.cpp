/*
 * Formats, parses and checks the number typed into a line edit. Gaining focus saves the text in
 * previous_; losing it runs Validate, which asks Problem for a message and either takes the new
 * text as previous_ or shows the message and puts the old text back. Escape sets a flag that skips
 * the check for that one loss of focus.
 */
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <cmath>

#include "ff/Missing.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"

CNumberEdit::CNumberEdit(QWidget* parent) : QLineEdit(parent) {}

QString CNumberEdit::FormatNumber(double v) const {
  // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  if (mode_ == Mode::Integer) return QString::number(static_cast<long long>(std::llround(v)));
  return QString::number(v, 'f', std::max(decimals_, 0));
}

void CNumberEdit::SetValue(double value) {
  setText(ff::IsMissing(value) ? QString() : FormatNumber(value));
  previous_ = text();
}

std::optional<double> CNumberEdit::Value() const {
  const double v = ff::ParseDouble(text().toStdString());
  if (ff::IsMissing(v)) return std::nullopt;
  return v;
}

QString FoldNumberText(const QString& text) {
  QString folded = text;
  for (QChar& c : folded) {
    const char16_t u = c.unicode();
    if (u >= u'０' && u <= u'９') {
      c = QChar(u'0' + (u - u'０'));
    } else if (u == u'＋') {
      c = u'+';
    } else if (u == u'－' || u == u'−') {
      c = u'-';
    } else if (u == u'．') {
      c = u'.';
    } else if (u == u'\u3000') {
      c = u' ';
    }
  }
  return folded;
}

QString CNumberEdit::Problem(const QString& raw) const {
  const std::string text = std::string(ff::Trim(raw.toStdString()));
  // Blank text passes whatever the range, so a caller that needs a number has to test for one
  // itself.
  if (text.empty()) return {};
  const double v = ff::ParseDouble(text);
  const bool integer = !ff::IsMissing(ff::ParseInt(text, ff::kMissingInt));
  if (ff::IsMissing(v) || (mode_ == Mode::Integer && !integer)) {
    return "値が正しくありません。\n\n（数値を入力してください。）";
  }
  if ((minimum_ && v < *minimum_) || (maximum_ && v > *maximum_)) {
    // The bounds as they are, not rounded to the field's decimals (a field without decimals may still start at 0.5).
    const auto bound = [&](const std::optional<double>& b) { return b ? QString::number(*b, 'g', 15) : QString(); };
    return QString("数値が範囲外です。\n\n（%1 ～ %2 までの範囲で入力してください。）").arg(bound(minimum_), bound(maximum_));
  }
  if (mode_ == Mode::Real && decimals_ >= 0) {
    const auto point = text.find('.');
    // The digits are counted as typed, trailing zeros included. With decimals_ at 3, "1.2000" has
    // size 6 and its point at 1, giving 4 digits, and is refused.
    if (point != std::string::npos && static_cast<int>(text.size() - point - 1) > decimals_) {
      return QString("小数桁がオーバーしています。\n\n（小数 %1桁 以内で入力してください。）").arg(decimals_);
    }
  }
  if (decimals_ < 0) {
    // With decimals_ at -2 the unit is 100: 1200 leaves no remainder and passes, 1250 leaves 50
    // and is refused.
    const double unit = std::pow(10.0, -decimals_);
    if (std::fmod(std::fabs(v), unit) != 0.0) {
      return QString("整数部下 %1桁 はゼロで入力してください。").arg(-decimals_);
    }
  }
  return {};
}

bool CNumberEdit::Validate() {
  const QString problem = Problem(text());
  if (problem.isEmpty()) {
    previous_ = text();
    return true;
  }
  ff::win::ShowMessage(problem.toStdString(), ff::win::MessageKind::Exclamation, ff::win::MessageButtons::Ok,
                       "入力確認");
  setText(previous_);
  return false;
}

void CNumberEdit::focusInEvent(QFocusEvent* event) {
  previous_ = text();
  escaping_ = false;
  QLineEdit::focusInEvent(event);
}

void CNumberEdit::focusOutEvent(QFocusEvent* event) {
  // Leaving with Escape, or towards a Cancel button, skips the check.
  const QWidget* next = QApplication::focusWidget();
  // The button is recognised by its object name alone, so a cancel button needs exactly "cancel"
  // to be left out of the check.
  const bool toCancel = next && next->objectName() == "cancel";
  if (!escaping_ && !toCancel) Validate();
  escaping_ = false;
  QLineEdit::focusOutEvent(event);
}

void CNumberEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) escaping_ = true;
  QLineEdit::keyPressEvent(event);
}
