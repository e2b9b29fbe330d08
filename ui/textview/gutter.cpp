#include "ui/textview/gutter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kvt7::ui {

namespace {

constexpr int kPadding = 10;  // around the numbers
constexpr int kStepMarkWidth = 2;

int Digits(std::size_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

MemoGutter::MemoGutter(QWidget* parent, QWidget* text, std::function<GutterRows()> rows)
    : QWidget(parent), text_(text), rows_(std::move(rows)) {
  setCursor(Qt::IBeamCursor);
  // The paint fills the whole strip: nothing beneath it is drawn first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool MemoGutter::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      QMouseEvent mapped(mouse->type(),
                         text_->mapFrom(parentWidget(), mapToParent(mouse->position())),
                         mouse->scenePosition(), mouse->globalPosition(), mouse->button(),
                         mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
      QCoreApplication::sendEvent(text_, &mapped);
      event->setAccepted(mapped.isAccepted());
      return true;
    }
    default:
      return QWidget::event(event);
  }
}

int MemoGutter::WidthFor(std::size_t rows) const {
  const int digits = std::max(2, Digits(rows));
  const QFontMetricsF fm(metrics_->font());
  return static_cast<int>(std::ceil(digits * fm.horizontalAdvance(QLatin1Char('9')))) + kPadding;
}

void MemoGutter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const GutterRows rows = rows_();
  const double line = metrics_->line_height();
  const int w = width();
  const QPalette& pal = palette();
  painter.fillRect(QRect(0, 0, w, height()), pal.color(QPalette::Window));
  painter.setPen(pal.color(QPalette::Mid));
  painter.drawLine(w - 1, 0, w - 1, height());
  QColor step_colour = pal.color(QPalette::Highlight);
  step_colour.setAlpha(110);
  const QFont& number_font = metrics_->font();
  QFont caret_font = number_font;
  caret_font.setBold(true);
  for (std::size_t row = rows.first; row < rows.last; ++row) {
    const double y = static_cast<double>(row - rows.first) * line;
    const QRectF box(0, y, w - kPadding / 2.0, line);
    const bool is_caret_row = row == rows.caret_row;
    painter.setFont(is_caret_row ? caret_font : number_font);
    painter.setPen(is_caret_row ? pal.color(QPalette::WindowText)
                                : pal.color(QPalette::PlaceholderText));
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
    // Lines that a step block will follow.
    if (row < rows.lines && static_cast<std::int64_t>(row) + 1 >= rows.step_start) {
      painter.fillRect(QRectF(w - 1 - kStepMarkWidth, y + 1, kStepMarkWidth, line - 2),
                       step_colour);
    }
  }
}

}  // namespace kvt7::ui
