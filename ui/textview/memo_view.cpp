// The box's view: metrics, scroll bars, the gutter beside the viewport, the
// visible rows handed to the row painter, focus, blinking and timers.
#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/textview/memo.h"
#include "ui/textview/row_painter.h"

namespace kvt7::ui {

void TMemo::UpdateMetrics() {
  metrics_ = std::make_unique<CharMetrics>(font());
  layout_ = std::make_unique<RowLayout>(*codec_, *metrics_);
  gutter_->SetMetrics(*metrics_);
  content_width_ = 0;
  UpdateGutterWidth();
  MeasureLongestRow();
  UpdateScrollBars();
  Repaint();
}

void TMemo::UpdateGutterWidth() {
  const int width = gutter_->WidthFor(store().RowCount());
  if (width != gutter_width_) {
    gutter_width_ = width;
    UpdateMargins();
    gutter_->update();
  }
}

void TMemo::SetStrip(QWidget* strip) {
  strip_ = strip;
  UpdateMargins();
}

int TMemo::StripHeight() const {
  return strip_ != nullptr && !strip_->isHidden() ? strip_->sizeHint().height() : 0;
}

void TMemo::PlaceStrip() {
  if (StripHeight() == 0) return;
  const QRect area = contentsRect();
  const QRect view = viewport()->geometry();
  strip_->setGeometry(area.left(), view.bottom() + 1, view.right() + 1 - area.left(),
                      StripHeight());
}

void TMemo::Repaint() {
  viewport()->update();
  gutter_->update();
}

GutterRows TMemo::RowsOfGutter() const {
  const double line = metrics_->line_height();
  const std::size_t first = FirstVisibleRow();
  const std::size_t shown = static_cast<std::size_t>(viewport()->height() / line) + 2;
  return GutterRows{first, std::min(store().RowCount(), first + shown), RowOf(caret()),
                    Lines().LineCount(), gutter_marks_};
}

namespace {

// The bytes of a long row measured in one turn of the event loop.
constexpr std::size_t kMeasurePiece = std::size_t{4} << 20;

}  // namespace

void TMemo::MeasureLongestRow() {
  // The widest row is taken to be the longest in bytes; a row that turns out
  // wider when it is drawn widens the range then.
  StopMeasuringLongRow();
  if (longest_row_.has_value()) {
    const auto [start, size] = *longest_row_;
    longest_row_.reset();
    MeasureLongRowInTurns(start, size);
    return;
  }
  const TextStore& text = store();
  std::size_t longest = 0;
  std::size_t longest_size = 0;
  for (std::size_t row = 0; row < text.RowCount(); ++row) {
    const std::size_t size = text.RowEnd(row) - text.RowStart(row);
    if (size > longest_size) {
      longest_size = size;
      longest = row;
    }
  }
  MeasureLongRowInTurns(RowStart(longest), longest_size);
}

void TMemo::MeasureLongRowInTurns(std::size_t start, std::size_t size) {
  if (size <= kMeasurePiece) {
    WidenToRow(start, size);
    return;
  }
  long_row_measure_ = LongRowMeasure{start, size, 0};
  MeasureLongRowPiece();
}

void TMemo::MeasureLongRowPiece() {
  if (!long_row_measure_) return;
  LongRowMeasure& m = *long_row_measure_;
  m.measured = std::min(m.size, m.measured + kMeasurePiece);
  // The row's marks keep what was measured: each piece walks on from there.
  content_width_ =
      std::max(content_width_, layout_->XOf(m.start, m.size, ReaderOf(RowOf(m.start)), m.measured));
  if (m.measured < m.size) {
    measure_long_row_.start(0, this);
  } else {
    long_row_measure_.reset();
  }
}

void TMemo::StopMeasuringLongRow() {
  long_row_measure_.reset();
  measure_long_row_.stop();
}

void TMemo::WidenToRow(std::size_t start, std::size_t size) {
  content_width_ = std::max(content_width_, layout_->Width(start, size, ReaderOf(RowOf(start))));
}

void TMemo::TextGrown(std::size_t size, std::pair<std::size_t, std::size_t> longest) {
  if (store().size() == size) return;
  if (store().size() < size) {
    // The load began again from the start.
    layout_->Clear();
    content_width_ = 0;
  } else {
    layout_->Edited(size, 0, store().size() - size);
  }
  // A long last row that grows is measured on from its marks.
  WidenToRow(longest.first, longest.second);
  UpdateGutterWidth();
  UpdateScrollBars();
  Repaint();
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

  const double room = std::max(1.0, viewport()->width() - kTextLeft - 2);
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

void TMemo::scrollContentsBy(int, int dy) {
  x_offset_ = horizontalScrollBar()->value() * h_scale_;
  viewport()->update();
  if (dy != 0) gutter_->update();
  if (QGuiApplication::inputMethod() != nullptr && hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
  }
}

void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), gutter_width_, viewport()->height());
  PlaceBar();
  UpdateScrollBars();
}

void TMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateMetrics();
  if (event->type() == QEvent::PaletteChange) Repaint();
}

void TMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  CommitPreedit();
  model_.EndGroup();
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
  if (event->timerId() == measure_long_row_.timerId()) {
    measure_long_row_.stop();
    MeasureLongRowPiece();
    UpdateScrollBars();
    return;
  }
  if (event->timerId() == prepare_edit_.timerId()) {
    prepare_edit_.stop();
    store().PrepareEdit(caret());
    return;
  }
  if (event->timerId() == drag_scroll_.timerId()) {
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    const QRect area = viewport()->rect();
    if (at.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (at.y() > area.height())
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (at.x() < kTextLeft)
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (at.x() > area.width())
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const std::size_t offset = OffsetAt(at);
    if (offset != caret()) {
      sel_.Select(sel_.anchor(), offset);
      Repaint();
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
  painter.setClipRect(dirty);
  RowPainter row_painter(painter, *metrics_, palette(), hasFocus());
  std::vector<Cell> cells;
  for (std::size_t row = first; row < last; ++row) {
    const double y = static_cast<double>(row - first) * line;
    if (y > dirty.bottom() || y + line < dirty.top()) continue;
    PaintRow(row_painter, row, y, cells);
  }
}

void TMemo::PaintRow(RowPainter& painter, std::size_t row, double y, std::vector<Cell>& cells) {
  const std::size_t start = RowStart(row);
  const std::size_t end = RowEnd(row);
  const double room = viewport()->width() - kTextLeft;
  layout_->Layout(start, end - start, ReaderOf(row), x_offset_, x_offset_ + room, cells);
  if (end - start <= RowLayout::kLongRow && !cells.empty()) {
    const Cell& tail = cells.back();
    if (tail.x + tail.width > content_width_) {
      content_width_ = tail.x + tail.width;
      QMetaObject::invokeMethod(
          this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
    }
  }
  PaintedRow painted;
  painted.start = start;
  painted.y = y;
  painted.left = kTextLeft - x_offset_;
  std::tie(painted.sel_from, painted.sel_to) = sel_.Range();
  if (painted.sel_from <= end && painted.sel_to > end && row + 1 < store().RowCount()) {
    painted.selected_break_x = painted.left + layout_->Width(start, end - start, ReaderOf(row));
  }
  if (find_.Active() && !bar_->isHidden() && !cells.empty()) {
    const Cell& tail = cells.back();
    find_.MarksOf(row, start + cells.front().offset, start + tail.offset + tail.length, marks_);
    if (!marks_.empty()) painted.marks = &marks_;
  }
  painted.caret_here = RowOf(caret()) == row;
  painted.caret_shown = hasFocus() && caret_shown_;
  painted.caret = caret();
  if (painted.caret_here) {
    painted.caret_x = XOf(caret());
    if (sel_.Composing()) {
      painted.preedit = &sel_.preedit();
      painted.preedit_cursor = sel_.preedit_cursor();
    }
  }
  if (styler_ != nullptr && !cells.empty()) {
    StyleRow(row, cells);
    painted.span_count = styled_.size();
    painted.spans = styled_.data();
  }
  painter.Paint(painted, cells);
}

void TMemo::StyleRow(std::size_t row, const std::vector<Cell>& cells) {
  const std::size_t size = RowEnd(row) - RowStart(row);
  const std::size_t from = cells.front().offset;
  const std::size_t to = std::min(size, cells.back().offset + cells.back().length);
  const RowReader read = ReaderOf(row);
  styler_->StyleRow(StyledRow{size, read, model_.code_page()}, from, to, palette(), styled_);
}

}  // namespace kvt7::ui
