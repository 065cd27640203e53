/*
 * Paints a two-row header by splitting the work: the base class draws the column labels, pushed
 * into the lower half for columns inside a run, then the run titles are drawn over the free upper
 * half.
 */
#include "SpanningHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

CSpanningHeader::CSpanningHeader(std::vector<Span> spans, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), spans_(std::move(spans)) {}

QSize CSpanningHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(2 * s.height());
  return s;
}

const CSpanningHeader::Span* CSpanningHeader::SpanOf(int section) const {
  // Both ends are inclusive, and the first matching run wins where runs overlap.
  for (const Span& span : spans_) {
    if (section >= span.first && section <= span.last) return &span;
  }
  return nullptr;
}

void CSpanningHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (SpanOf(logicalIndex)) {
    QRect lower = rect;
    lower.setTop(rect.top() + rect.height() / 2);
    QHeaderView::paintSection(painter, lower, logicalIndex);
    return;
  }
  QHeaderView::paintSection(painter, rect, logicalIndex);
}

void CSpanningHeader::paintEvent(QPaintEvent* event) {
  // The base must paint first, since it would otherwise cover the titles drawn below.
  QHeaderView::paintEvent(event);
  QPainter painter(viewport());
  for (const Span& span : spans_) {
    QStyleOptionHeader option;
    initStyleOption(&option);
    const int left = sectionViewportPosition(span.first);
    const int right = sectionViewportPosition(span.last) + sectionSize(span.last);
    option.rect = QRect(left, 0, right - left, height() / 2);
    option.text = span.title;
    option.textAlignment = Qt::AlignCenter;
    option.section = span.first;
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
  }
}
