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

// Run for a new font. The layout is built on the metrics, so they are replaced first and the
// layout after them, before anything is measured.
void TMemo::UpdateMetrics() {
  metrics_ = std::make_unique<CharMetrics>(font());
  layout_ = std::make_unique<RowLayout>(*codec_, *metrics_);
  gutter_->SetMetrics(*metrics_);
  // WidenToRow and the pieces of a long row only ever raise this width, so the old font's value
  // has to be dropped before measuring.
  scroll_.content_width = 0;
  UpdateGutterWidth();
  MeasureLongestRow();
  UpdateScrollBars();
  Repaint();
}

void TMemo::UpdateGutterWidth() {
  const int width = gutter_->WidthFor(store().RowCount());
  // Called for each growth of the text, so the margins are set anew only when the width really
  // differs.
  if (width != gutter_width_) {
    gutter_width_ = width;
    UpdateMargins();
    gutter_->update();
  }
}

void TMemo::SetStrip(QWidget* strip) {
  outside_.strip = strip;
  UpdateMargins();
}

int TMemo::StripHeight() const {
  // Asks isHidden rather than isVisible, so that a strip counts before its window is first shown.
  return outside_.strip != nullptr && !outside_.strip->isHidden()
             ? outside_.strip->sizeHint().height()
             : 0;
}

void TMemo::PlaceStrip() {
  if (StripHeight() == 0) return;
  const QRect area = contentsRect();
  const QRect view = viewport()->geometry();
  // Runs from the left edge of the contents, under the gutter too, to the viewport's right edge.
  // QRect's right() and bottom() name the last pixel inside, hence the added 1: a view at 40 with
  // a width of 600 has right() 639, and the strip is 640 wide from 0.
  outside_.strip->setGeometry(area.left(), view.bottom() + 1, view.right() + 1 - area.left(),
                              StripHeight());
}

void TMemo::Repaint() {
  viewport()->update();
  gutter_->update();
}

GutterRows TMemo::RowsOfGutter() const {
  const double line = metrics_->line_height();
  const std::size_t first = FirstVisibleRow();
  // The cast drops a fraction and the 2 makes up for rows cut by the bottom edge: a height of 410
  // with lines of 20 gives 22. paintEvent counts in the same way, so gutter and text show the same
  // rows.
  const std::size_t shown = static_cast<std::size_t>(viewport()->height() / line) + 2;
  return GutterRows{first, std::min(store().RowCount(), first + shown), RowOf(caret()),
                    Lines().LineCount(), outside_.gutter_marks};
}

namespace {

// The bytes of a long row measured in one turn of the event loop.
constexpr std::size_t kMeasurePiece = std::size_t{4} << 20;

}  // namespace

void TMemo::MeasureLongestRow() {
  // The widest row is taken to be the longest in bytes; a row that turns out
  // wider when it is drawn widens the range then.
  StopMeasuringLongRow();
  // A longest row already known spares the walk over all rows. It is used once and then forgotten,
  // as later edits may make another row the longest.
  if (widths_.longest_row.has_value()) {
    const auto [start, size] = *widths_.longest_row;
    widths_.longest_row.reset();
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
  widths_.long_row = RowWidths::LongRow{start, size, 0};
  MeasureLongRowPiece();
}

// A row of 10 MiB is measured up to 4, 8 and then 10 MiB: the first piece at once, the others from
// the timer, which lets waiting events in between. The width, and with it the scroll range, grows
// piece by piece.
void TMemo::MeasureLongRowPiece() {
  if (!widths_.long_row) return;
  RowWidths::LongRow& m = *widths_.long_row;
  m.measured = std::min(m.size, m.measured + kMeasurePiece);
  // The row's marks keep what was measured: each piece walks on from there.
  scroll_.content_width = std::max(
      scroll_.content_width, layout_->XOf(m.start, m.size, ReaderOf(RowOf(m.start)), m.measured));
  if (m.measured < m.size) {
    widths_.timer.start(0, this);
  } else {
    widths_.long_row.reset();
  }
}

// Drops the row along with the timer: its start and size are offsets that hold only for the text
// they were taken from.
void TMemo::StopMeasuringLongRow() {
  widths_.long_row.reset();
  widths_.timer.stop();
}

void TMemo::WidenToRow(std::size_t start, std::size_t size) {
  scroll_.content_width =
      std::max(scroll_.content_width, layout_->Width(start, size, ReaderOf(RowOf(start))));
}

// Here size is the text's size before the growth, while the store already holds the new text.
void TMemo::TextGrown(std::size_t size, std::pair<std::size_t, std::size_t> longest) {
  if (store().size() == size) return;
  if (store().size() < size) {
    // The load began again from the start.
    layout_->Clear();
    scroll_.content_width = 0;
  } else {
    // Told as an insertion at the old end: from 1000 to 1500 bytes it is 500 bytes added at 1000
    // and none removed. This comes before WidenToRow, which measures through the same layout.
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
  // The last page stays full: 100 rows with 30 visible scroll to 70 at most. The test also keeps
  // the unsigned difference from wrapping.
  const std::size_t v_max = rows > shown ? rows - shown : 0;
  v->setRange(0, static_cast<int>(std::min<std::size_t>(v_max, INT_MAX)));
  v->setPageStep(visible);
  v->setSingleStep(1);

  const double room = std::max(1.0, viewport()->width() - kTextLeft - 2);
  const double h_max = std::max(0.0, scroll_.content_width + 2 - room);
  // The scroll bar counts in int, so widths beyond 1e9 are scaled down: 4e9 gives a scale of 4 and
  // a range of 1e9. scrollContentsBy multiplies the value back.
  scroll_.h_scale = h_max > 1e9 ? h_max / 1e9 : 1.0;
  QScrollBar* h = horizontalScrollBar();
  // Without this, the new range or value would come back through scrollContentsBy, which would
  // overwrite x_offset with the bar's rounded value.
  const QSignalBlocker block(h);
  h->setRange(0, static_cast<int>(std::ceil(h_max / scroll_.h_scale)));
  h->setPageStep(std::max(1, static_cast<int>(room / scroll_.h_scale)));
  h->setSingleStep(std::max(1, static_cast<int>(20 / scroll_.h_scale)));
  h->setValue(static_cast<int>(std::lround(scroll_.x_offset / scroll_.h_scale)));
  // The bar clamps its own value, but the exact offset needs the same limit when the content has
  // become narrower: 500 with 300 left becomes 300.
  scroll_.x_offset = std::min(scroll_.x_offset, h_max);
}

// The horizontal distance is not used, since it is in the bar's scaled units; the offset is taken
// from the bar's value.
void TMemo::scrollContentsBy(int, int dy) {
  scroll_.x_offset = horizontalScrollBar()->value() * scroll_.h_scale;
  viewport()->update();
  if (dy != 0) gutter_->update();
  // Tells the input method that the caret has moved on the screen, so that its window can follow.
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
  // Comes after the composition is ended, so that its text still belongs to the open undo group;
  // what is typed on return starts another.
  model_.EndGroup();
  caret_view_.blink.stop();
  viewport()->update();
}

void TMemo::RestartBlink() {
  caret_view_.shown = true;
  // cursorFlashTime covers a full cycle, shown and hidden, so 1000 ms gives a switch every 500.
  // Where the system turns blinking off, the period is not above 0 and the caret stays shown.
  const int period = QApplication::cursorFlashTime() / 2;
  if (hasFocus() && period > 0) {
    caret_view_.blink.start(period, this);
  } else {
    caret_view_.blink.stop();
  }
  viewport()->update(CaretRect().adjusted(-2, 0, 2, 0));
}

void TMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() == caret_view_.blink.timerId()) {
    caret_view_.shown = !caret_view_.shown;
    viewport()->update(CaretRect().adjusted(-2, 0, 2, 0));
    return;
  }
  if (event->timerId() == widths_.timer.timerId()) {
    // The timer repeats by nature, so it is stopped first: the call after it starts it again if
    // bytes are left, and a stop placed later would cancel that turn.
    widths_.timer.stop();
    MeasureLongRowPiece();
    UpdateScrollBars();
    return;
  }
  if (event->timerId() == caret_view_.prepare_edit.timerId()) {
    caret_view_.prepare_edit.stop();
    store().PrepareEdit(caret());
    return;
  }
  if (event->timerId() == mouse_.drag_scroll.timerId()) {
    // Read from the cursor, as a timer event carries no position. Once the view has scrolled, the
    // same point lies over another offset, and so the selection grows while the pointer rests.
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
    // The first visible row starts at the top edge: vertical scrolling goes by whole rows.
    const double y = static_cast<double>(row - first) * line;
    if (y > dirty.bottom() || y + line < dirty.top()) continue;
    PaintRow(row_painter, row, y, cells);
  }
}

void TMemo::PaintRow(RowPainter& painter, std::size_t row, double y, std::vector<Cell>& cells) {
  const std::size_t start = RowStart(row);
  const std::size_t end = RowEnd(row);
  const double room = viewport()->width() - kTextLeft;
  layout_->Layout(start, end - start, ReaderOf(row), scroll_.x_offset, scroll_.x_offset + room,
                  cells);
  // Such a row may be wider than the longest one measured, since width does not follow from bytes
  // alone. The scroll bars are updated from the event loop, as changing them in the middle of
  // painting could lay out the viewport again.
  if (end - start <= RowLayout::kLongRow && !cells.empty()) {
    const Cell& tail = cells.back();
    if (tail.x + tail.width > scroll_.content_width) {
      scroll_.content_width = tail.x + tail.width;
      QMetaObject::invokeMethod(
          this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
    }
  }
  PaintedRow painted;
  painted.start = start;
  painted.y = y;
  painted.left = kTextLeft - scroll_.x_offset;
  std::tie(painted.sel_from, painted.sel_to) = sel_.Range();
  // The line break is marked only if the selection goes past the row's end and another row
  // follows. For a row 10 to 20, a selection 5 to 25 marks it, and 5 to 20 does not.
  if (painted.sel_from <= end && painted.sel_to > end && row + 1 < store().RowCount()) {
    painted.selected_break_x = painted.left + layout_->Width(start, end - start, ReaderOf(row));
  }
  if (find_.Active() && !bar_->isHidden() && !cells.empty()) {
    const Cell& tail = cells.back();
    // Asks only for the part of the row that was laid out. The marks live in a member because the
    // painted row holds just a pointer to them until Paint.
    find_.MarksOf(row, start + cells.front().offset, start + tail.offset + tail.length, marks_);
    if (!marks_.empty()) painted.marks = &marks_;
  }
  painted.caret_here = RowOf(caret()) == row;
  painted.caret_shown = hasFocus() && caret_view_.shown;
  painted.caret = caret();
  if (painted.caret_here) {
    painted.caret_x = XOf(caret());
    if (sel_.Composing()) {
      painted.preedit = &sel_.preedit();
      painted.preedit_cursor = sel_.preedit_cursor();
    }
  }
  if (outside_.styler != nullptr && !cells.empty()) {
    StyleRow(row, cells);
    painted.span_count = outside_.styled.size();
    painted.spans = outside_.styled.data();
  }
  painter.Paint(painted, cells);
}

// Needs at least one cell, which PaintRow checks before the call. The spans stay in
// outside_.styled, which the next row's call writes to again, so each row is painted before the
// next is styled.
void TMemo::StyleRow(std::size_t row, const std::vector<Cell>& cells) {
  const std::size_t size = RowEnd(row) - RowStart(row);
  const std::size_t from = cells.front().offset;
  const std::size_t to = std::min(size, cells.back().offset + cells.back().length);
  const RowReader read = ReaderOf(row);
  outside_.styler->StyleRow(StyledRow{size, read, model_.code_page()}, from, to, palette(),
                            outside_.styled);
}

}  // namespace kvt7::ui
