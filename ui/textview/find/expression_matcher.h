// An expression to find (RowRegex, row_regex.h): matched over each row's
// characters as the box shows them and mapped back to byte offsets, in
// slices of rows of about half a megabyte, so that a count or a search of a
// large text runs on the event loop without holding it up.
#pragma once

#include <QString>

#include "ui/textview/codecs/display_codec.h"
#include "ui/textview/find/matcher.h"
#include "ui/textview/row_regex.h"

namespace kvt7::ui {

class ExpressionMatcher final : public Matcher {
 public:
  // The codec the rows are read in; it outlives the matcher.
  explicit ExpressionMatcher(const DisplayCodec& codec) : codec_(codec) {}
  // False when `pattern` is not a valid expression.
  bool SetPattern(const QString& pattern, bool match_case) {
    return regex_.SetPattern(pattern, match_case);
  }

  bool Sliced() const override { return true; }
  std::optional<Span> First(const TextStore& text, std::size_t from, std::size_t to) const override;
  std::optional<Span> Last(const TextStore& text, std::size_t from, std::size_t to) const override;
  std::size_t SliceEnd(const TextStore& text, std::size_t from, std::size_t to) const override;
  std::size_t SliceStart(const TextStore& text, std::size_t from, std::size_t to) const override;
  bool ForEach(const TextStore& text, std::size_t from, std::size_t to,
               const Visit& visit) const override;
  bool IsMatch(const TextStore& text, Span span, const Visit& visit) const override;
  Counted Count(const TextStore& text, std::size_t from, std::size_t mark) override;
  // Rows too long to decode at each paint are not marked.
  void Marks(const TextStore& text, std::size_t row, std::size_t from, std::size_t to,
             std::vector<Span>& out) const override;

 private:
  // The rows that hold the starts of [from, to).
  std::size_t LastRow(const TextStore& text, std::size_t to) const;

  const DisplayCodec& codec_;
  RowRegex regex_;
};

}  // namespace kvt7::ui
