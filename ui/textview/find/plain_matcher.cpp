/*
 * Finds plain bytes through a TextFinder, turning each start offset it gives into a span of the
 * pattern's fixed length. Visitors get null groups, so replacements are used as typed. The count
 * goes in pieces whose size follows the time the last one took, and a piece is cut at the mark so
 * that the mark's place comes out.
 */
#include "ui/textview/find/plain_matcher.h"

#include <QElapsedTimer>
#include <algorithm>

namespace kvt7::ui {

std::optional<Matcher::Span> PlainMatcher::First(const TextStore& text, std::size_t from,
                                                 std::size_t to) const {
  const std::size_t at = finder_.Next(text, from);
  // The finder is given no end, so a match that starts at or past `to` is dropped here.
  if (at == TextFinder::npos || at >= to) return std::nullopt;
  return Span{at, at + finder_.size()};
}

std::optional<Matcher::Span> PlainMatcher::Last(const TextStore& text, std::size_t from,
                                                std::size_t to) const {
  const std::size_t at = finder_.Previous(text, to);
  if (at == TextFinder::npos || at < from) return std::nullopt;
  return Span{at, at + finder_.size()};
}

bool PlainMatcher::ForEach(const TextStore& text, std::size_t from, std::size_t to,
                           const Visit& visit) const {
  bool stopped = false;
  finder_.ForEach(text, from, to, [&](std::size_t at) {
    stopped = !visit(Span{at, at + finder_.size()}, nullptr);
    return !stopped;
  });
  return !stopped;
}

bool PlainMatcher::IsMatch(const TextStore& text, Span span, const Visit& visit) const {
  if (span.second - span.first != finder_.size() || !finder_.MatchesAt(text, span.first)) {
    return false;
  }
  visit(span, nullptr);
  return true;
}

Matcher::Counted PlainMatcher::Count(const TextStore& text, std::size_t from, std::size_t mark) {
  Counted counted;
  std::size_t budget = budget_;
  if (mark != TextFinder::npos && from <= mark) {
    // A piece that starts on the mark gives its place; one before it ends
    // there. A piece whose last match runs over the mark does not end on
    // it: the mark overlaps a counted match and has no place in the count.
    if (from == mark) {
      counted.place = 1;
    } else {
      // From 0 with the mark at 500, this piece covers 500 bytes; if the next one starts at 500, a
      // match there is its first.
      budget = std::min(budget, mark - from);
    }
  }
  QElapsedTimer piece;
  piece.start();
  const TextFinder::Count count = finder_.CountFrom(text, from, budget);
  const qint64 took = piece.elapsed();
  // Doubling stops at 16 MiB and halving at 1 MiB.
  if (took < 5 && budget_ < (std::size_t{16} << 20)) budget_ *= 2;
  if (took > 20 && budget_ > (std::size_t{1} << 20)) budget_ /= 2;
  counted.matches = count.matches;
  counted.next = count.next;
  // Nothing matched in the piece, so no match starts on the mark either.
  if (counted.matches == 0) counted.place = 0;
  return counted;
}

void PlainMatcher::Marks(const TextStore& text, std::size_t row, std::size_t from, std::size_t to,
                         std::vector<Span>& out) const {
  const std::size_t start = text.RowStart(row);
  const std::size_t n = finder_.size();
  // Starts early enough for a match that only reaches into the range: with 3 bytes and `from` at
  // 100, it starts at 98. The comparison keeps the subtraction from going below the row's start.
  const std::size_t begin = from > start + n ? from - n + 1 : start;
  finder_.ForEach(text, begin, to, [&](std::size_t at) {
    out.emplace_back(at, at + n);
    return true;
  });
}

}  // namespace kvt7::ui
