// Drawing the box: the visible rows, the gutter with the line numbers, the
// selection, the caret and the text being composed by an input method.
#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

constexpr double kTextMargin = 3;  // between the gutter and the text
constexpr int kGutterPadding = 10;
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

double TMemo::TextLeft() const { return gutter_width_ + kTextMargin; }

void TMemo::UpdateMetrics() {
  metrics_ = std::make_unique<CharMetrics>(font());
  layout_ = std::make_unique<RowLayout>(*codec_, *metrics_);
  content_width_ = 0;
  UpdateGutterWidth();
  MeasureLongestRow();
  UpdateScrollBars();
  viewport()->update();
}

void TMemo::UpdateGutterWidth() {
  const int digits = std::max(2, Digits(store().RowCount()));
  const QFontMetricsF fm(metrics_->font());
  const int width =
      static_cast<int>(std::ceil(digits * fm.horizontalAdvance(QLatin1Char('9')))) + kGutterPadding;
  if (width != gutter_width_) {
    gutter_width_ = width;
    viewport()->update();
  }
}

void TMemo::MeasureLongestRow() {
  // The widest row is taken to be the longest in bytes; a row that turns out
  // wider when it is drawn widens the range then.
  const TextStore& text = store();
  const std::size_t rows = text.RowCount();
  std::size_t longest = 0;
  std::size_t longest_size = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t size = text.RowEnd(row) - text.RowStart(row);
    if (size > longest_size) {
      longest_size = size;
      longest = row;
    }
  }
  content_width_ =
      std::max(content_width_, layout_->Width(RowStart(longest), longest_size, ReaderOf(longest)));
}

void TMemo::UpdateScrollBars() {
  const std::size_t rows = store().RowCount();
  const int visible = VisibleRows();
  QScrollBar* v = verticalScrollBar();
  const auto shown = static_cast<std::size_t>(visible);
  const std::size_t v_max = rows > shown ? rows - shown : 0;
  v->setRange(0, static_cast<int>(std::min<std::size_t>(v_max, INT_MAX)));
  v->setPageStep(visible);
  v->setSingleStep(1);

  const double room = std::max(1.0, viewport()->width() - TextLeft() - 2);
  const double h_max = std::max(0.0, content_width_ + 2 - room);
  h_scale_ = h_max > 1e9 ? h_max / 1e9 : 1.0;
  QScrollBar* h = horizontalScrollBar();
  const QSignalBlocker block(h);
  h->setRange(0, static_cast<int>(std::ceil(h_max / h_scale_)));
  h->setPageStep(std::max(1, static_cast<int>(room / h_scale_)));
  h->setSingleStep(std::max(1, static_cast<int>(20 / h_scale_)));
  h->setValue(static_cast<int>(std::lround(x_offset_ / h_scale_)));
  x_offset_ = std::min(x_offset_, h_max);
}

void TMemo::scrollContentsBy(int, int) {
  x_offset_ = horizontalScrollBar()->value() * h_scale_;
  viewport()->update();
  if (QGuiApplication::inputMethod() != nullptr && hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
  }
}

void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateMetrics();
  if (event->type() == QEvent::PaletteChange) viewport()->update();
}

void TMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  CommitPreedit();
  doc_.EndGroup();
  blink_.stop();
  viewport()->update();
}

void TMemo::RestartBlink() {
  caret_shown_ = true;
  const int period = QApplication::cursorFlashTime() / 2;
  if (hasFocus() && period > 0) {
    blink_.start(period, this);
  } else {
    blink_.stop();
  }
  viewport()->update(CaretRect().adjusted(-2, 0, 2, 0));
}

void TMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caret_shown_ = !caret_shown_;
    viewport()->update(CaretRect().adjusted(-2, 0, 2, 0));
    return;
  }
  if (event->timerId() == prepare_edit_.timerId()) {
    prepare_edit_.stop();
    store().PrepareEdit(caret_);
    return;
  }
  if (event->timerId() == drag_scroll_.timerId()) {
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    const QRect area = viewport()->rect();
    if (at.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (at.y() > area.height())
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (at.x() < TextLeft())
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (at.x() > area.width())
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const std::size_t offset = OffsetAt(at);
    if (offset != caret_) {
      caret_ = offset;
      viewport()->update();
    }
    return;
  }
  QAbstractScrollArea::timerEvent(event);
}

void TMemo::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const double line = metrics_->line_height();
  const std::size_t rows = store().RowCount();
  const std::size_t first = FirstVisibleRow();
  const std::size_t last =
      std::min(rows, first + static_cast<std::size_t>(viewport()->height() / line) + 2);
  const QRect dirty = event->rect();
  const QRect text_area(gutter_width_, 0, viewport()->width() - gutter_width_,
                        viewport()->height());
  painter.save();
  painter.setClipRect(text_area.intersected(dirty));
  std::vector<Cell> cells;
  for (std::size_t row = first; row < last; ++row) {
    const double y = static_cast<double>(row - first) * line;
    if (y > dirty.bottom() || y + line < dirty.top()) continue;
    PaintRow(painter, row, y, cells);
  }
  painter.restore();
  if (dirty.left() < gutter_width_) PaintGutter(painter, first, last);
}

void TMemo::PaintRow(QPainter& painter, std::size_t row, double y, std::vector<Cell>& cells) {
  const std::size_t start = RowStart(row);
  const std::size_t end = RowEnd(row);
  const double room = viewport()->width() - TextLeft();
  layout_->Layout(start, end - start, ReaderOf(row), x_offset_, x_offset_ + room, cells);
  if (end - start <= RowLayout::kLongRow && !cells.empty()) {
    const Cell& tail = cells.back();
    if (tail.x + tail.width > content_width_) {
      content_width_ = tail.x + tail.width;
      QMetaObject::invokeMethod(
          this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
    }
  }
  const double line = metrics_->line_height();
  const double left = TextLeft() - x_offset_;
  const QPalette& pal = palette();
  const auto [sel_from, sel_to] = std::minmax(anchor_, caret_);
  const bool focused = hasFocus();
  const QColor highlight =
      pal.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
  const QColor highlighted_text =
      pal.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
  const QColor text_colour = pal.color(QPalette::Text);

  // The composed text of an input method stands at the caret, pushing the
  // rest of the row to the right.
  double preedit_width = 0;
  const bool preedit_here = !preedit_.isEmpty() && RowOf(caret_) == row;
  if (preedit_here) preedit_width = QFontMetricsF(metrics_->font()).horizontalAdvance(preedit_);
  const double caret_x = preedit_here || RowOf(caret_) == row ? XOf(caret_) : 0;
  auto x_of = [&](const Cell& cell) {
    return left + cell.x + (preedit_here && start + cell.offset >= caret_ ? preedit_width : 0);
  };

  // Selection behind the characters, and the break when it is selected.
  if (sel_from < sel_to) {
    for (const Cell& cell : cells) {
      const std::size_t at = start + cell.offset;
      if (at >= sel_from && at < sel_to) {
        painter.fillRect(QRectF(x_of(cell), y, std::max(cell.width, 1.0), line), highlight);
      }
    }
    if (sel_from <= end && sel_to > end && row + 1 < store().RowCount()) {
      const double x = left + layout_->Width(start, end - start, ReaderOf(row));
      painter.fillRect(QRectF(x, y, metrics_->line_height() / 2, line), highlight);
    }
  }

  painter.setFont(metrics_->font());
  const double baseline = y + metrics_->ascent();
  QString run;
  double run_x = 0;
  bool run_selected = false;
  auto flush = [&] {
    if (run.isEmpty()) return;
    painter.setPen(run_selected ? highlighted_text : text_colour);
    painter.drawText(QPointF(run_x, baseline), run);
    run.clear();
  };
  for (const Cell& cell : cells) {
    const std::size_t at = start + cell.offset;
    const bool selected = at >= sel_from && at < sel_to;
    if (cell.kind != CellKind::kText) {
      flush();
      if (cell.kind == CellKind::kEscaped) {
        // A dark box with the byte's hex value in the text's background
        // colour, so that every such byte can be told from the others.
        const QRectF box(x_of(cell) + 1, y + 1, cell.width - 2, line - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? highlighted_text : pal.color(QPalette::PlaceholderText));
        painter.drawRoundedRect(box, 2, 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(selected ? highlight : pal.color(QPalette::Base));
        painter.setFont(metrics_->escape_font());
        painter.drawText(box, Qt::AlignCenter,
                         QStringLiteral("%1")
                             .arg(static_cast<uint>(cell.code), 2, 16, QLatin1Char('0'))
                             .toUpper());
        painter.setFont(metrics_->font());
      }
      continue;
    }
    if (!run.isEmpty() && selected != run_selected) flush();
    if (run.isEmpty()) {
      run_x = x_of(cell);
      run_selected = selected;
    }
    const char32_t code = cell.code;
    run += QString::fromUcs4(&code, 1);
  }
  flush();

  if (preedit_here) {
    const double x = left + caret_x;
    QFont underlined = metrics_->font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(text_colour);
    painter.fillRect(QRectF(x, y, preedit_width, line), pal.color(QPalette::Base));
    painter.drawText(QPointF(x, baseline), preedit_);
    painter.setFont(metrics_->font());
  }

  if (RowOf(caret_) == row && hasFocus() && caret_shown_) {
    double x = left + caret_x;
    if (preedit_here) {
      x += QFontMetricsF(metrics_->font()).horizontalAdvance(preedit_.left(preedit_cursor_));
    }
    painter.fillRect(QRectF(std::floor(x), y, 1, line), text_colour);
  }
}

void TMemo::PaintGutter(QPainter& painter, std::size_t first, std::size_t last) {
  const double line = metrics_->line_height();
  const QPalette& pal = palette();
  painter.fillRect(QRect(0, 0, gutter_width_, viewport()->height()), pal.color(QPalette::Window));
  painter.setPen(pal.color(QPalette::Mid));
  painter.drawLine(gutter_width_ - 1, 0, gutter_width_ - 1, viewport()->height());
  const std::size_t caret_row = RowOf(caret_);
  const std::size_t lines = Lines().LineCount();
  QColor step_colour = pal.color(QPalette::Highlight);
  step_colour.setAlpha(110);
  QFont number_font = metrics_->font();
  QFont caret_font = number_font;
  caret_font.setBold(true);
  for (std::size_t row = first; row < last; ++row) {
    const double y = static_cast<double>(row - first) * line;
    const QRectF box(0, y, gutter_width_ - kGutterPadding / 2.0, line);
    const bool is_caret_row = row == caret_row;
    painter.setFont(is_caret_row ? caret_font : number_font);
    painter.setPen(is_caret_row ? pal.color(QPalette::WindowText)
                                : pal.color(QPalette::PlaceholderText));
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
    // Lines that a step block will follow.
    if (row < lines && static_cast<std::int64_t>(row) + 1 >= step_start_line_) {
      painter.fillRect(QRectF(gutter_width_ - 1 - kStepMarkWidth, y + 1, kStepMarkWidth, line - 2),
                       step_colour);
    }
  }
}

}  // namespace kvt7::ui
