/*
 * Draws the row numbers with their bars and brackets, works out the strip's width and hands mouse
 * input on to the text widget. It keeps no range of rows: a paint or a hover asks the rows
 * callback for the present one and gets marks or help from the object that comes with it.
 * SetMetrics must come before painting, measuring or asking for a tip, as these read the metrics
 * pointer, which starts null.
 */
#include "ui/textview/gutter.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QToolTip>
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
constexpr int kBracketGap = 3;   // between the bracket and the start-line mark
constexpr int kBracketRoom = 6;  // right of the numbers, for the bracket

// Zero has one digit; 1234 goes through 123, 12 and 1, which gives 4.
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
      // The two widgets are siblings, so the point goes through their parent's coordinates. Left
      // of the text, x becomes negative.
      QMouseEvent mapped(mouse->type(),
                         text_->mapFrom(parentWidget(), mapToParent(mouse->position())),
                         mouse->scenePosition(), mouse->globalPosition(), mouse->button(),
                         mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
      // sendEvent returns after delivery, so the event can live on the stack and its accepted
      // state be passed back.
      QCoreApplication::sendEvent(text_, &mapped);
      event->setAccepted(mapped.isAccepted());
      return true;
    }
    case QEvent::ToolTip:
      return ShowTip(event);
    default:
      return QWidget::event(event);
  }
}

QString MemoGutter::TipAt(QPoint at) const {
  const GutterRows rows = rows_();
  // With a line height of 20 and row 100 at the top, y 45 gives row 102. A negative y is held at
  // 0, as it could not be cast to an unsigned row.
  const auto row =
      rows.first + static_cast<std::size_t>(std::max(0.0, at.y() / metrics_->line_height()));
  if (row >= rows.lines || rows.marks == nullptr) return QString();
  return rows.marks->TipOf(row);
}

bool MemoGutter::ShowTip(QEvent* event) {
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString tip = TipAt(help->pos());
  if (tip.isEmpty()) {
    // Hides a tip still showing from another row.
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, this);
  }
  return true;
}

int MemoGutter::WidthFor(std::size_t rows) const {
  // At least two digits, so the strip keeps its width when the text grows from 9 rows to 10.
  const int digits = std::max(2, Digits(rows));
  const QFontMetricsF fm(metrics_->font());
  return static_cast<int>(std::ceil(digits * fm.horizontalAdvance(QLatin1Char('9')))) + kPadding +
         kBracketRoom;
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
  const QColor bracket_colour = pal.color(QPalette::PlaceholderText);
  const QFont& number_font = metrics_->font();
  QFont caret_font = number_font;
  caret_font.setBold(true);
  // The range drawn may include the row after a final break, which is no line and gets no marks.
  const std::size_t marked_end = std::min(rows.last, rows.lines);
  // Emptied even when there are no marks to ask for; otherwise those of the last paint would be
  // drawn again.
  marks_.clear();
  if (rows.marks != nullptr && rows.first < marked_end) {
    rows.marks->MarksOf(rows.first, marked_end, marks_);
  }
  for (std::size_t row = rows.first; row < rows.last; ++row) {
    const double y = static_cast<double>(row - rows.first) * line;
    // The numbers end 11 pixels before the right edge, clear of the bracket.
    const QRectF box(0, y, w - kPadding / 2.0 - kBracketRoom, line);
    const bool is_caret_row = row == rows.caret_row;
    painter.setFont(is_caret_row ? caret_font : number_font);
    painter.setPen(is_caret_row ? pal.color(QPalette::WindowText)
                                : pal.color(QPalette::PlaceholderText));
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
    if (row - rows.first >= marks_.size()) continue;
    const GutterMark mark = marks_[row - rows.first];
    if (mark.bar) {
      // The bar takes the two pixels just left of the separator line.
      painter.fillRect(QRectF(w - 1 - kStepMarkWidth, y + 1, kStepMarkWidth, line - 2),
                       step_colour);
    }
    // A bracket, opened on one row and closed on a later one.
    if (mark.bracket != GutterMark::Bracket::kNone) {
      // This comes to w - 7, and the tick reaches left to w - 10, still right of the numbers.
      const double x = w - 1 - kStepMarkWidth - kBracketGap - 1;
      const bool first = mark.bracket == GutterMark::Bracket::kOpen;
      painter.setPen(bracket_colour);
      // An opening bracket runs down to the row's bottom and a closing one starts at its top, so
      // on neighbouring rows they join into one line.
      const double top = first ? y + 2 : y;
      const double bottom = first ? y + line : y + line - 2;
      painter.drawLine(QPointF(x, top), QPointF(x, bottom));
      const double tick_y = first ? top : bottom;
      painter.drawLine(QPointF(x - 3, tick_y), QPointF(x, tick_y));
    }
  }
}

}  // namespace kvt7::ui
