/*
 * Answers assistive tools for the text box by turning their character offsets into the byte
 * offsets the box works in, and back. Index() decodes every row once into a table of running
 * character counts, and CharOf() and ByteOf() find the row through that table and decode only that
 * one row. Queries and caret changes pass through these two, so they agree on how rows and breaks
 * are counted. TextChanged marks the table stale, and the next query rebuilds it.
 */
#include "ui/textview/memo_accessible.h"

#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "ui/textview/codecs/display_text.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

MemoAccessible::MemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {
  QObject::connect(memo, &TMemo::TextChanged, memo, [this] { indexed_ = false; });
}

// Has the form of a Qt accessibility factory. A null result tells Qt that this factory does not
// serve the object, so it goes on looking elsewhere.
QAccessibleInterface* MemoAccessible::Create(const QString& class_name, QObject* object) {
  if (class_name == QLatin1StringView("kvt7::ui::TMemo") && object != nullptr &&
      object->isWidgetType()) {
    return new MemoAccessible(static_cast<TMemo*>(object));
  }
  return nullptr;
}

TMemo* MemoAccessible::memo() const { return static_cast<TMemo*>(widget()); }

void* MemoAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The cast matters: the class has two bases, and a bare `this` turned into void* would not point
  // at the text interface part.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString MemoAccessible::text(QAccessible::Text t) const {
  // The value is cut at 65536 characters, so a huge text is not copied whole into one string.
  if (t == QAccessible::Value) return text(0, std::min(characterCount(), 65536));
  return QAccessibleWidget::text(t);
}

QAccessible::State MemoAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.editable = true;
  s.multiLine = true;
  s.selectableText = true;
  return s;
}

void MemoAccessible::Index() const {
  if (indexed_) return;
  const TextStore& store = memo()->Store();
  const std::size_t rows = store.RowCount();
  // One entry more than there are rows; the last holds the total. Rows "ab" and "c" give {0, 3,
  // 4}: two characters and a break, then one character with no break after it.
  row_chars_.assign(rows + 1, 0);
  std::string bytes;
  std::int64_t total = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    row_chars_[row] = total;
    bytes.clear();
    store.CopyTo(store.RowStart(row), store.RowEnd(row) - store.RowStart(row), bytes);
    total += static_cast<std::int64_t>(DecodeRow(memo()->codec(), bytes).size());
    total += row + 1 < rows ? 1 : 0;  // the break
  }
  row_chars_[rows] = total;
  indexed_ = true;
}

int MemoAccessible::CharOf(std::size_t byte_offset) const {
  Index();
  const TextStore& store = memo()->Store();
  const std::size_t row = store.RowOf(byte_offset);
  std::string bytes;
  const std::size_t start = store.RowStart(row);
  // An offset inside the line break is pulled back to the row's end, so it counts as the place
  // just before the '\n'.
  store.CopyTo(start, std::min(byte_offset, store.RowEnd(row)) - start, bytes);
  const auto chars =
      row_chars_[row] + DecodeText(memo()->codec(), bytes, EscapeAs::kReplacement).size();
  return static_cast<int>(std::min<std::int64_t>(chars, INT_MAX));
}

std::size_t MemoAccessible::ByteOf(int char_offset) const {
  Index();
  const TextStore& store = memo()->Store();
  // The total is left out of the search, so an offset past the end lands in the last row. With {0,
  // 3, 4}, offset 3 gives row 1 and offset 2 stays at the end of row 0. A negative offset ends up
  // at the start of row 0.
  const auto it = std::upper_bound(row_chars_.begin(), row_chars_.end() - 1,
                                   static_cast<std::int64_t>(char_offset));
  const std::size_t row =
      static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - row_chars_.begin() - 1));
  std::int64_t left = char_offset - row_chars_[row];
  std::string bytes;
  const std::size_t start = store.RowStart(row);
  store.CopyTo(start, store.RowEnd(row) - start, bytes);
  const std::vector<DecodedChar> chars = DecodeRow(memo()->codec(), bytes);
  std::size_t offset = start;
  for (std::size_t i = 0; i < chars.size() && left > 0; ++i, --left) offset += chars[i].length;
  return offset;
}

void MemoAccessible::selection(int selection_index, int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = 0;
  // The box has one selection, index 0; other indexes report the empty range 0, 0.
  if (selection_index != 0 || !memo()->HasSelection()) return;
  const auto [from, to] = std::minmax(memo()->SelectionAnchor(), memo()->CaretPosition());
  *start_offset = CharOf(from);
  *end_offset = CharOf(to);
}

int MemoAccessible::selectionCount() const { return memo()->HasSelection() ? 1 : 0; }

// With a single selection to hold, adding one replaces the current one.
void MemoAccessible::addSelection(int start_offset, int end_offset) {
  setSelection(0, start_offset, end_offset);
}

void MemoAccessible::removeSelection(int) {
  memo()->SetSelection(memo()->CaretPosition(), memo()->CaretPosition());
}

void MemoAccessible::setSelection(int, int start_offset, int end_offset) {
  // The start becomes the anchor and the end the caret.
  memo()->SetSelection(ByteOf(start_offset), ByteOf(end_offset));
}

int MemoAccessible::cursorPosition() const { return CharOf(memo()->CaretPosition()); }

void MemoAccessible::setCursorPosition(int position) {
  const std::size_t at = ByteOf(position);
  memo()->SetSelection(at, at);
}

QString MemoAccessible::text(int start_offset, int end_offset) const {
  if (end_offset <= start_offset) return QString();
  const std::size_t from = ByteOf(start_offset);
  const std::size_t to = ByteOf(end_offset);
  const TextStore& store = memo()->Store();
  QString result;
  for (std::size_t row = store.RowOf(from); row < store.RowCount(); ++row) {
    const std::size_t start = std::max(from, store.RowStart(row));
    const std::size_t end = std::min(to, store.RowEnd(row));
    if (start > to) break;
    std::string bytes;
    if (end > start) store.CopyTo(start, end - start, bytes);
    result += DecodeText(memo()->codec(), bytes, EscapeAs::kReplacement);
    // The break is added only when the range goes on past this row. Characters 1 to 4 of "ab", "c"
    // give "b", '\n', "c".
    if (store.RowEnd(row) < to && row + 1 < store.RowCount()) result += QLatin1Char('\n');
    if (store.RowEnd(row) >= to) break;
  }
  return result;
}

int MemoAccessible::characterCount() const {
  Index();
  return static_cast<int>(std::min<std::int64_t>(row_chars_.back(), INT_MAX));
}

QRect MemoAccessible::characterRect(int offset) const {
  const QPoint at = memo()->PointOf(ByteOf(offset));
  const QRect caret = memo()->CaretRect();
  const QPoint global = memo()->viewport()->mapToGlobal(at);
  // The width is not measured; half the caret's height stands for it.
  return QRect(global, QSize(caret.height() / 2, caret.height()));
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const {
  return CharOf(memo()->OffsetAt(memo()->viewport()->mapFromGlobal(point)));
}

void MemoAccessible::scrollToSubstring(int start_index, int) {
  const std::size_t at = ByteOf(start_index);
  // Scrolling is done by moving the caret, which SetSelection() brings into view, so a selection
  // held before is dropped.
  memo()->SetSelection(at, at);
}

QString MemoAccessible::attributes(int offset, int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = offset;
  return QString();
}

}  // namespace kvt7::ui
