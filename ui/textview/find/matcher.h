// What find looks for in the box's text: plain bytes (PlainMatcher) or an
// expression matched over the rows (ExpressionMatcher). FindController runs
// next, previous, the count, the marks and replace all over this interface
// alone, so that each is written once for both.
//
// Every place is a byte offset of the text. A range [from, to) holds the
// matches that start in it, one after the other as the count takes them
// (they never overlap); a match may reach past `to`.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/document/text_store.h"
#include "ui/textview/row_regex.h"

namespace kvt7::ui {

class Matcher {
 public:
  using Span = std::pair<std::size_t, std::size_t>;  // [from, to) in the text
  // An expression's match with its groups, for its replacement; null for
  // plain bytes.
  using Groups = RowRegex::Match;
  using Visit = std::function<bool(Span match, const Groups* groups)>;

  virtual ~Matcher() = default;

  // Whether a search runs in slices on the event loop (an expression,
  // matched over decoded rows) or at once (plain bytes, scanned at more
  // than a gigabyte a second).
  virtual bool Sliced() const = 0;
  // The first / last match in [from, to).
  virtual std::optional<Span> First(const TextStore& text, std::size_t from,
                                    std::size_t to) const = 0;
  virtual std::optional<Span> Last(const TextStore& text, std::size_t from,
                                   std::size_t to) const = 0;
  // A slice of work within [from, to): where the slice that starts at
  // `from` ends, and where the one that ends at `to` starts; never empty
  // when the range is not.
  virtual std::size_t SliceEnd(const TextStore& text, std::size_t from, std::size_t to) const = 0;
  virtual std::size_t SliceStart(const TextStore& text, std::size_t from, std::size_t to) const = 0;
  // Calls visit for every match in [from, to), in ascending order, until it
  // returns false; false then.
  virtual bool ForEach(const TextStore& text, std::size_t from, std::size_t to,
                       const Visit& visit) const = 0;
  // Whether `span` is a match; visit is called with it when it is.
  virtual bool IsMatch(const TextStore& text, Span span, const Visit& visit) const = 0;

  // One piece of the count, from `from` (0, or where the last piece ended):
  // its matches, where the next piece starts (the count is done at the
  // text's end), the place among them (from 1) of the match that starts at
  // `mark` (0: none does), and how far the count got (0..1), for its
  // progress, when it may take long enough to show it.
  struct Counted {
    std::size_t matches = 0;
    std::size_t next = 0;
    std::size_t place = 0;
    std::optional<double> fraction;
  };
  virtual Counted Count(const TextStore& text, std::size_t from, std::size_t mark) = 0;

  // The matches to mark in `row`, within [from, to) of the text (the part
  // of the row being drawn), into `out`.
  virtual void Marks(const TextStore& text, std::size_t row, std::size_t from, std::size_t to,
                     std::vector<Span>& out) const = 0;
};

}  // namespace kvt7::ui
