// A text field for numbers: integer or real, with an optional range and number of decimals (a negative number of
// decimals asks that many low integer digits to be zero). Leaving the field with a bad value shows why in a box
// titled "入力確認" and restores the previous text; leaving with Escape skips the check.
#pragma once

#include <QLineEdit>
#include <optional>

/// The text with full-width digits, signs and decimal point (０-９, ＋, －, the minus sign −, ．) and the ideographic
/// space as their ASCII forms, as a Japanese input method left on types them; other characters stay.
QString FoldNumberText(const QString& text);

class CNumberEdit : public QLineEdit {
  Q_OBJECT

 public:
  enum class Mode { Integer, Real };

  explicit CNumberEdit(QWidget* parent = nullptr);

  void SetMode(Mode mode) { mode_ = mode; }
  void SetRange(std::optional<double> minimum, std::optional<double> maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
  }
  void SetDecimals(int decimals) { decimals_ = decimals; }

  void SetValue(double value);
  /// The value of the text, or nothing when it is not a number.
  std::optional<double> Value() const;

  /// The message for a text, or empty when it is acceptable.
  QString Problem(const QString& text) const;
  /// Checks the text; on a problem shows it, restores the previous text and returns false.
  bool Validate();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString FormatNumber(double v) const;

  Mode mode_ = Mode::Real;
  std::optional<double> minimum_, maximum_;
  int decimals_ = 3;
  QString previous_;
  bool escaping_ = false;
};
