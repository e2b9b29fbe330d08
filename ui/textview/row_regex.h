// A regular expression matched over the rows of the box's text, for find,
// count and replace.
//
// Each row is matched on its own: a match never runs over a line break, and
// `^` and `$` are the row's start and end. The row's characters are the
// box's own (an invalid byte is its escape, U+F700 + byte) and every match is
// given as the bytes it covers, so that it starts and ends on character
// boundaries. An empty match finds nothing.
//
// Matching row by row costs one call into the expression engine per row and
// per match. So that a count over 100 MB does not pay that for millions of
// rows, many rows are decoded into one text, joined by '\n', and matched as
// one, where that gives the same matches as the rows one by one:
//   - the pattern uses nothing that sees past a row's end or behaves
//     otherwise at a '\n' than at the end of the text: no lookaround, atomic
//     group, possessive quantifier, backtracking verb, `\A` `\z` `\Z` `\G`
//     `\K`, and no option set inside the pattern (`(?` other than `(?:`); any
//     of these, or anything that looks like one, matches row by row;
//   - `^` and `$` are taken at every '\n' (multiline), '\n' being the only
//     line end (the rows hold no CR or LF: a lone one is an escape);
//   - a match that runs over a '\n' is not taken: its row is matched again on
//     its own from where the joined match started looking, and the joined
//     text is looked at again from the next row's start.
// With these, a row's match found in the joined text is the one the row
// alone gives: the engine tries the same paths in the same order, and a path
// that needs more than the row fails in the row alone and is not taken in
// the joined text either.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/document/text_store.h"
#include "ui/textview/codecs/display_codec.h"

namespace kvt7::ui {

class RowRegex {
 public:
  using Span = std::pair<std::size_t, std::size_t>;  // [from, to) in the text
  // A match: the bytes it covers, and the engine's match (for its groups).
  using Visit = std::function<bool(Span, const QRegularExpressionMatch&)>;

  // Sets the pattern; false when it is not a valid expression.
  bool SetPattern(const QString& pattern, bool match_case);
  bool IsValid() const { return row_.isValid(); }
  // Whether rows are matched many at a time (see above).
  bool Joined() const { return joined_; }

  // Calls visit for every match in rows [first, last) of `store` that starts
  // at or after `from` (a text offset), in ascending order, the matches of a
  // row one after the other from its start; stops when visit returns false.
  // Returns false when visit stopped it.
  bool ForEach(const TextStore& store, const DisplayCodec& codec, std::size_t first,
               std::size_t last, std::size_t from, const Visit& visit) const;

  // The replacement for a match: `replacement` with \0..\9 and $0..$9 the
  // groups' texts (an absent group gives nothing), "\\" a backslash and "$$"
  // a dollar sign; every other character as it is.
  static QString Expand(const QString& replacement, const QRegularExpressionMatch& match);
  // Whether `replacement` refers to a group (Expand changes it).
  static bool HasReferences(const QString& replacement);

 private:
  // One decoded row: where its characters start in text_, where its bytes
  // are, and whether every byte is one UTF-16 position.
  struct Row {
    qsizetype start = 0;
    std::size_t bytes = 0;  // text offset of its first byte
    std::size_t size = 0;   // bytes
    bool one_to_one = true;
  };
  // Decodes rows [first, last) into text_, each followed by '\n' but the
  // last, and describes them in rows_.
  void Decode(const TextStore& store, const DisplayCodec& codec, std::size_t first,
              std::size_t last) const;
  // The text offset of UTF-16 position `at` of decoded row `k`. Positions
  // asked for one after the other in a row are found by walking on from the
  // last one.
  std::size_t OffsetOf(const DisplayCodec& codec, std::size_t k, qsizetype at) const;
  // The matches of decoded row `k` on its own, from its position `at` on.
  bool MatchRow(const DisplayCodec& codec, std::size_t k, qsizetype at, std::size_t from,
                const Visit& visit) const;

  QRegularExpression row_;
  QRegularExpression joined_regex_;
  bool joined_ = false;
  // Scratch of the decoded rows, kept between calls.
  mutable std::string bytes_;  // the bytes of rows_, from the first row's start
  mutable std::vector<DecodedChar> chars_;
  mutable QString text_;
  mutable std::vector<Row> rows_;
  // The walk of OffsetOf: a row, a character of it, and its position and
  // text offset.
  struct Walk {
    std::size_t row = static_cast<std::size_t>(-1);
    std::size_t char_index = 0;
    std::size_t chars = 0;  // decoded in chars_
    qsizetype at = 0;
    std::size_t offset = 0;
  };
  mutable Walk walk_;
};

}  // namespace kvt7::ui
