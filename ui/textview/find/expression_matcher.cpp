/*
 * Searches the text with a regular expression by handing rows to regex_ and holding the matches to
 * the byte range asked for. First and Last are ForEach with a visitor that stops at once or runs
 * to the end. SliceEnd and SliceStart cut a long range at row starts, and Count works forward by
 * one such slice per call.
 */
#include "ui/textview/find/expression_matcher.h"

#include <algorithm>

#include "ui/textview/row_layout.h"

namespace kvt7::ui {

namespace {

// The bytes of rows matched between two looks at the clock.
constexpr std::size_t kSliceBytes = std::size_t{512} << 10;

}  // namespace

std::size_t ExpressionMatcher::LastRow(const TextStore& text, std::size_t to) const {
  // A range that ends at a row's start does not hold that row.
  const std::size_t row = text.RowOf(to);
  // The result is exclusive: with rows starting at 0 and 10, `to` = 10 gives 1, so only row 0 is
  // searched. At the text's end the last row stays in, even an empty one.
  if (to < text.size() && text.RowStart(row) == to) return row;
  return std::min(text.RowCount(), row + 1);
}

bool ExpressionMatcher::ForEach(const TextStore& text, std::size_t from, std::size_t to,
                                const Visit& visit) const {
  if (from >= to) return true;
  bool stopped = false;
  regex_.ForEach(text, codec_, text.RowOf(from), LastRow(text, to), from,
                 [&](Span match, const RowRegex::Match& groups) {
                   // The last row may reach past `to`. Ending here leaves `stopped` false, since
                   // the visitor did not ask for it.
                   if (match.first >= to) return false;
                   stopped = !visit(match, &groups);
                   return !stopped;
                 });
  return !stopped;
}

std::optional<Matcher::Span> ExpressionMatcher::First(const TextStore& text, std::size_t from,
                                                      std::size_t to) const {
  std::optional<Span> found;
  ForEach(text, from, to, [&](Span match, const Groups*) {
    found = match;
    return false;
  });
  return found;
}

std::optional<Matcher::Span> ExpressionMatcher::Last(const TextStore& text, std::size_t from,
                                                     std::size_t to) const {
  std::optional<Span> found;
  ForEach(text, from, to, [&](Span match, const Groups*) {
    found = match;
    return true;
  });
  return found;
}

std::size_t ExpressionMatcher::SliceEnd(const TextStore& text, std::size_t from,
                                        std::size_t to) const {
  const std::size_t row = text.RowOf(from);
  const std::size_t limit = std::min(text.size(), text.RowStart(row) + kSliceBytes);
  // A row longer than a slice is taken whole, so the slice moves on by at least one row.
  const std::size_t end_row = std::max(text.RowOf(limit), row + 1);
  const std::size_t end = end_row >= text.RowCount() ? text.size() : text.RowStart(end_row);
  return std::min(std::max(end, from + 1), to);
}

std::size_t ExpressionMatcher::SliceStart(const TextStore& text, std::size_t from,
                                          std::size_t to) const {
  const std::size_t last = text.RowOf(to - 1);
  const std::size_t at = text.RowStart(last);
  // With the last row at 600000, the place is 600000 - 524288 = 75712, and the slice starts at the
  // row after the one holding it. `to` must be above 0.
  const std::size_t row = std::min(text.RowOf(at > kSliceBytes ? at - kSliceBytes : 0) + 1, last);
  return std::max(text.RowStart(row), from);
}

bool ExpressionMatcher::IsMatch(const TextStore& text, Span span, const Visit& visit) const {
  bool is_match = false;
  const std::size_t row = text.RowOf(span.first);
  regex_.ForEach(text, codec_, row, row + 1, span.first,
                 [&](Span match, const RowRegex::Match& groups) {
                   // Only the first match found counts: for span 4 to 7, a match 4 to 9 gives
                   // false.
                   is_match = match == span;
                   if (is_match) visit(match, &groups);
                   return false;
                 });
  return is_match;
}

Matcher::Counted ExpressionMatcher::Count(const TextStore& text, std::size_t from,
                                          std::size_t mark) {
  const std::size_t end = SliceEnd(text, from, text.size());
  Counted counted;
  counted.matches =
      regex_.Count(text, codec_, text.RowOf(from), LastRow(text, end), mark, counted.place);
  counted.next = end;
  counted.fraction =
      text.size() == 0 ? 1.0 : static_cast<double>(end) / static_cast<double>(text.size());
  return counted;
}

void ExpressionMatcher::Marks(const TextStore& text, std::size_t row, std::size_t from,
                              std::size_t to, std::vector<Span>& out) const {
  const std::size_t start = text.RowStart(row);
  if (text.RowEnd(row) - start > RowLayout::kLongRow) return;
  regex_.ForEach(text, codec_, row, row + 1, start, [&](Span match, const RowRegex::Match&) {
    // For 10 to 20, a match 5 to 10 is left out and one 8 to 12 is kept whole.
    if (match.second > from && match.first < to) out.push_back(match);
    return match.first < to;
  });
}

}  // namespace kvt7::ui
