// A horizontal grid header of two rows: a title spans a run of columns in the upper row, their own labels stand in
// the lower row; columns outside every run take both rows.
#pragma once

#include <QHeaderView>
#include <QString>
#include <vector>

class CSpanningHeader : public QHeaderView {
 public:
  struct Span {
    int first, last;
    QString title;
  };
  CSpanningHeader(std::vector<Span> spans, QWidget* parent);
  const std::vector<Span>& spans() const { return spans_; }
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  const Span* SpanOf(int section) const;
  std::vector<Span> spans_;
};
