// Caret movement and the places of characters.
#include <QGuiApplication>
#include <QInputMethod>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

// Characters around a place in a long row that word moves look at.
constexpr double kWordReach = 3000;

// Word moves treat a run of neighbouring cells of one class as a unit.
enum class CharClass : std::uint8_t { kSpace, kWord, kOther };

CharClass ClassOf(const Cell& cell) {
  if (cell.kind == CellKind::kTab || cell.code == U' ') return CharClass::kSpace;
  if (cell.kind == CellKind::kEscaped) return CharClass::kOther;
  if (cell.code == U'_' || cell.code == U'.' || cell.code == U'-' || cell.code == U'+') {
    return CharClass::kWord;  // "X-12.5" is one word of a part program
  }
  // QChar holds a single UTF-16 unit, so only codes below 0x10000 can be classified by it; all
  // higher ones count as word characters. Combining marks count as word characters too, so they do
  // not split a word.
  if (cell.code < 0x10000) {
    const QChar c(static_cast<char16_t>(cell.code));
    if (c.isLetterOrNumber() || c.isMark()) return CharClass::kWord;
    if (c.isSpace()) return CharClass::kSpace;
    return CharClass::kOther;
  }
  return CharClass::kWord;
}

}  // namespace

// The distance from the start of the row, without the left margin or the scroll offset. An offset
// inside the line break gives the row's end.
double TMemo::XOf(std::size_t offset) const {
  const std::size_t row = RowOf(offset);
  const std::size_t start = RowStart(row);
  const std::size_t size = RowEnd(row) - start;
  return layout_->XOf(start, size, ReaderOf(row), std::min(offset - start, size));
}

std::size_t TMemo::OffsetInRowAt(std::size_t row, double x) const {
  const std::size_t start = RowStart(row);
  const std::size_t size = RowEnd(row) - start;
  return start + layout_->OffsetAt(start, size, ReaderOf(row), x);
}

// At the row's end the whole break is stepped over, be it one byte or two. Elsewhere a strip one
// unit wide is laid out at the character, and the end of the first cell found there is the answer.
// This and the other character and word moves overwrite cells_, so its contents must not be relied
// on across such calls.
std::size_t TMemo::NextChar(std::size_t offset) const {
  const std::size_t row = RowOf(offset);
  if (offset >= RowEnd(row)) {
    return row + 1 < store().RowCount() ? RowStart(row + 1) : store().size();
  }
  const std::size_t start = RowStart(row);
  const std::size_t size = RowEnd(row) - start;
  const double x = layout_->XOf(start, size, ReaderOf(row), offset - start);
  layout_->Layout(start, size, ReaderOf(row), x, x + 1, cells_);
  for (const Cell& cell : cells_) {
    if (start + cell.offset >= offset) return start + cell.offset + cell.length;
  }
  return RowEnd(row);
}

std::size_t TMemo::PrevChar(std::size_t offset) const {
  const std::size_t row = RowOf(offset);
  const std::size_t start = RowStart(row);
  // From a row's start the step goes to the end of the row above, in front of its break.
  if (offset <= start) return row > 0 ? RowEnd(row - 1) : 0;
  const std::size_t size = RowEnd(row) - start;
  const double x = layout_->XOf(start, size, ReaderOf(row), offset - start);
  // The strip reaches just left and right of the place, and the last cell that begins before the
  // offset wins.
  layout_->Layout(start, size, ReaderOf(row), x - 1, x + 0.5, cells_);
  std::size_t result = start;
  for (const Cell& cell : cells_) {
    if (start + cell.offset < offset) result = start + cell.offset;
  }
  return result;
}

// With one byte a character, offset 5 in "G01 X-12.5" gives {4, 10}. At the row's end the last
// cell decides, and a run of spaces counts as a word. A run longer than the reach is cut at the
// edge of the laid-out cells.
std::pair<std::size_t, std::size_t> TMemo::WordAt(std::size_t offset) const {
  const std::size_t row = RowOf(offset);
  const std::size_t start = RowStart(row);
  const std::size_t size = RowEnd(row) - start;
  const double x = layout_->XOf(start, size, ReaderOf(row), offset - start);
  layout_->Layout(start, size, ReaderOf(row), x - kWordReach, x + kWordReach, cells_);
  if (cells_.empty()) return {offset, offset};
  std::size_t i = 0;
  while (i + 1 < cells_.size() && start + cells_[i].offset + cells_[i].length <= offset) ++i;
  const CharClass cls = ClassOf(cells_[i]);
  std::size_t first = i;
  std::size_t last = i;
  while (first > 0 && ClassOf(cells_[first - 1]) == cls) --first;
  while (last + 1 < cells_.size() && ClassOf(cells_[last + 1]) == cls) ++last;
  return {start + cells_[first].offset, start + cells_[last].offset + cells_[last].length};
}

std::size_t TMemo::NextWord(std::size_t offset) const {
  const std::size_t row = RowOf(offset);
  if (offset >= RowEnd(row)) return NextChar(offset);
  const std::size_t start = RowStart(row);
  const std::size_t size = RowEnd(row) - start;
  const double x = layout_->XOf(start, size, ReaderOf(row), offset - start);
  layout_->Layout(start, size, ReaderOf(row), x, x + kWordReach, cells_);
  std::size_t i = 0;
  while (i < cells_.size() && start + cells_[i].offset < offset) ++i;
  if (i == cells_.size()) return RowEnd(row);
  // The first loop leaves the current run and the second the spaces after it, so "G01 X-12.5" goes
  // from 0 to 4. Starting on a space, only the second loop moves.
  const CharClass cls = ClassOf(cells_[i]);
  while (i < cells_.size() && ClassOf(cells_[i]) == cls && cls != CharClass::kSpace) ++i;
  while (i < cells_.size() && ClassOf(cells_[i]) == CharClass::kSpace) ++i;
  // Running out of cells means the row's end or, in a long row, the edge of the reach; the move
  // then stops after the last cell laid out.
  return i == cells_.size()
             ? std::min(RowEnd(row), start + cells_.back().offset + cells_.back().length)
             : start + cells_[i].offset;
}

std::size_t TMemo::PrevWord(std::size_t offset) const {
  const std::size_t row = RowOf(offset);
  const std::size_t start = RowStart(row);
  if (offset <= start) return PrevChar(offset);
  const std::size_t size = RowEnd(row) - start;
  const double x = layout_->XOf(start, size, ReaderOf(row), offset - start);
  layout_->Layout(start, size, ReaderOf(row), x - kWordReach, x, cells_);
  // Steps back over the spaces first, then over the run before them: in "G01 X-12.5" from 10 to 4,
  // and from 4 to 0.
  std::size_t i = cells_.size();
  while (i > 0 && start + cells_[i - 1].offset >= offset) --i;
  while (i > 0 && ClassOf(cells_[i - 1]) == CharClass::kSpace) --i;
  if (i == 0) return cells_.empty() ? start : start + cells_.front().offset;
  const CharClass cls = ClassOf(cells_[i - 1]);
  while (i > 0 && ClassOf(cells_[i - 1]) == cls) --i;
  return i < cells_.size() ? start + cells_[i].offset : start;
}

void TMemo::SetSelection(std::size_t anchor, std::size_t caret) {
  const std::size_t size = store().size();
  // Moves an offset given from outside onto a character boundary.
  auto snap = [&](std::size_t offset) {
    offset = std::min(offset, size);
    const std::size_t row = RowOf(offset);
    if (offset > RowEnd(row)) return RowEnd(row);  // between CR and LF
    // Stepping back and forward again returns to the same place only from a boundary. With a
    // character in bytes 6 to 8, offset 7 goes back to 6 and forward to 9, past 7, so 6 is taken.
    const std::size_t next = NextChar(PrevChar(offset));
    return next > offset ? PrevChar(offset) : offset;
  };
  sel_.Select(snap(anchor), snap(caret));
  model_.EndGroup();
  caret_view_.prepare_edit.start(0, this);
  EnsureCaretVisible();
  RestartBlink();
  Repaint();
  emit CaretMoved();
}

void TMemo::MoveCaret(std::size_t offset, bool extend) {
  // Done before the offset is clamped, so the clamp sees the size the store has afterwards. Unlike
  // SetSelection(), nothing is snapped here: the caller must pass a character boundary.
  CommitPreedit();
  sel_.MoveCaret(std::min(offset, store().size()), extend);
  model_.EndGroup();
  EnsureCaretVisible();
  RestartBlink();
  Repaint();
  // When the event loop has nothing else to do, the gap buffer is readied at
  // the caret, so that the first keystroke after a jump does not move it.
  caret_view_.prepare_edit.start(0, this);
  if (QGuiApplication::inputMethod() != nullptr && hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  emit CaretMoved();
}

int TMemo::VisibleRows() const {
  const double height = metrics_->line_height();
  // Counts only rows that fit whole, but at least one: a height of 100 with lines of 18 gives 5.
  return std::max(1, static_cast<int>(viewport()->height() / height));
}

std::size_t TMemo::FirstVisibleRow() const {
  return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

void TMemo::EnsureCaretVisible() {
  const std::size_t row = RowOf(caret());
  const std::size_t first = FirstVisibleRow();
  const auto rows = static_cast<std::size_t>(VisibleRows());
  if (row < first) {
    verticalScrollBar()->setValue(static_cast<int>(row));
  } else if (row >= first + rows) {
    // Makes the caret's row the last whole one: row 30 with 10 visible rows scrolls to 21.
    verticalScrollBar()->setValue(static_cast<int>(row - rows + 1));
  }
  const double x = XOf(caret());
  const double room = std::max(20.0, viewport()->width() - kTextLeft - 4);
  // A caret outside the view is brought in with a quarter of the width to spare, so that further
  // typing does not scroll at every character. With room 800 and offset 0, x 1000 scrolls to 400
  // and stands at 600.
  double target = scroll_.x_offset;
  if (x < scroll_.x_offset) {
    target = std::max(0.0, x - room / 4);
  } else if (x > scroll_.x_offset + room) {
    target = x - room * 3 / 4;
  }
  // The bars are brought up to date before the value is set below, since a scroll bar clamps its
  // value to its range.
  if (x + room / 4 > scroll_.content_width) {
    scroll_.content_width = std::max(scroll_.content_width, x);
    UpdateScrollBars();
  }
  if (target != scroll_.x_offset) {
    scroll_.x_offset = target;
    // The bar counts in steps of h_scale, so its value is rounded. Blocking its signals keeps that
    // rounded value from coming back in place of the exact offset, and the repaint is asked for by
    // hand.
    const QSignalBlocker block(horizontalScrollBar());
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(target / scroll_.h_scale)));
    viewport()->update();
  }
}

QRect TMemo::CaretRect() const {
  const std::size_t row = RowOf(caret());
  // Both rows become doubles before the subtraction; a caret above the view would otherwise wrap
  // around as an unsigned number. The result may lie outside the viewport.
  const double y =
      (static_cast<double>(row) - static_cast<double>(FirstVisibleRow())) * metrics_->line_height();
  const double x = kTextLeft + XOf(caret()) - scroll_.x_offset;
  return QRect(static_cast<int>(std::floor(x)), static_cast<int>(y), 2,
               static_cast<int>(metrics_->line_height()));
}

std::size_t TMemo::OffsetAt(QPoint point) {
  const double line = metrics_->line_height();
  const double row_f = std::floor(point.y() / line) + static_cast<double>(FirstVisibleRow());
  const std::size_t rows = store().RowCount();
  // The sign is tested before the cast to unsigned. Points below the text fall into the last row:
  // with lines of 18 and first row 10, y 40 gives row 12, or the last row if there are fewer.
  const std::size_t row = row_f < 0 ? 0 : std::min(rows - 1, static_cast<std::size_t>(row_f));
  return OffsetInRowAt(row, point.x() - kTextLeft + scroll_.x_offset);
}

// The upper left corner of the character in viewport coordinates, not limited to what is visible.
QPoint TMemo::PointOf(std::size_t offset) {
  const std::size_t row = RowOf(offset);
  const double y =
      (static_cast<double>(row) - static_cast<double>(FirstVisibleRow())) * metrics_->line_height();
  return QPoint(static_cast<int>(std::lround(kTextLeft + XOf(offset) - scroll_.x_offset)),
                static_cast<int>(y));
}

}  // namespace kvt7::ui
