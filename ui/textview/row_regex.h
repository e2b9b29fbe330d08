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
//
// Where PCRE2's 8-bit library is at hand (KVT7_HAVE_PCRE2), the rows are
// matched as UTF-8 by the same engine that QRegularExpression runs on UTF-16,
// compiled with the same options (UTF, no UCP, caseless when asked; (*LF) for
// a row alone, multiline with (*CRLF) for joined rows). In UTF mode the
// engine works on characters, not code units, so the same characters give
// the same matches at either width; only `\C` (one code unit) differs, and a
// pattern that holds it is matched as UTF-16. Most rows of a part program are
// ASCII: such a row is its own UTF-8 and is matched as it lies in the text,
// its CR LF kept as the joint between rows (which `$`, `^` and `.` take for
// a line end, and which, like the '\n' above, no row holds). A row with any
// other byte (not ASCII, NUL, a lone CR or LF) is decoded into UTF-8 in its
// place. When the 8-bit engine fails on a piece (a match or stack limit), the
// piece is matched as UTF-16 from after the last match given.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/document/text_store.h"
#include "ui/textview/codecs/display_codec.h"

namespace kvt7::ui {

class RowRegex {
 public:
  using Span = std::pair<std::size_t, std::size_t>;  // [from, to) in the text
  // A match's groups, from either engine.
  class Match {
   public:
    explicit Match(const QRegularExpressionMatch& match) : qt_(&match) {}
    // The text of group n (0 the whole match); empty for a group that took
    // nothing or that the pattern lacks.
    QString Captured(int n) const;

   private:
    friend class RowRegex;
    Match(const char* subject, const std::size_t* offsets, std::uint32_t pairs)
        : subject_(subject), offsets_(offsets), pairs_(pairs) {}
    const QRegularExpressionMatch* qt_ = nullptr;
    const char* subject_ = nullptr;
    const std::size_t* offsets_ = nullptr;  // pairs of [start, end)
    std::uint32_t pairs_ = 0;
  };
  // A match: the bytes it covers, and its groups.
  using Visit = std::function<bool(Span, const Match&)>;

  RowRegex();
  ~RowRegex();
  RowRegex(const RowRegex&) = delete;
  RowRegex& operator=(const RowRegex&) = delete;

  // Sets the pattern; false when it is not a valid expression.
  bool SetPattern(const QString& pattern, bool match_case);
  bool IsValid() const { return row_.isValid(); }
  // Whether rows are matched many at a time (see above).
  bool Joined() const { return joined_; }
  // Whether the rows are matched as UTF-8 (see above).
  bool Bytes() const { return engine_ != nullptr; }
  // Whether this build has the 8-bit engine.
  static bool HasByteEngine();

  // Calls visit for every match in rows [first, last) of `store` that starts
  // at or after `from` (a text offset), in ascending order, the matches of a
  // row one after the other from its start; stops when visit returns false.
  // Returns false when visit stopped it.
  bool ForEach(const TextStore& store, const DisplayCodec& codec, std::size_t first,
               std::size_t last, std::size_t from, const Visit& visit) const;

  // The number of matches in rows [first, last), as ForEach finds them; and
  // in `place` the place among them (from 1) of the match that starts at
  // `mark`, 0 when none does. Costs less per match than ForEach.
  std::size_t Count(const TextStore& store, const DisplayCodec& codec, std::size_t first,
                    std::size_t last, std::size_t mark, std::size_t& place) const;

  // The replacement for a match: `replacement` with \0..\9 and $0..$9 the
  // groups' texts (an absent group gives nothing), "\\" a backslash and "$$"
  // a dollar sign; every other character as it is.
  static QString Expand(const QString& replacement, const Match& match);
  // Whether `replacement` refers to a group (Expand changes it).
  static bool HasReferences(const QString& replacement);

 private:
  // --- matching UTF-16 with QRegularExpression

  // One decoded row: where its characters start in text_, where its bytes
  // are, and whether every byte is one UTF-16 position.
  struct Row {
    qsizetype start = 0;
    std::size_t bytes = 0;  // text offset of its first byte
    std::size_t size = 0;   // bytes
    bool one_to_one = true;
  };
  // The matches in rows [first, last), decoded as one piece.
  bool ForEachText(const TextStore& store, const DisplayCodec& codec, std::size_t first,
                   std::size_t last, std::size_t from, const Visit& visit) const;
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

  // --- matching UTF-8 with PCRE2's 8-bit library

  enum class Outcome { kDone, kStopped, kFailed };
  // The matches in rows [first, last) as UTF-8; kFailed when the engine
  // failed, after the matches before last_given_ (a text offset), or when
  // the codec reads some ASCII byte otherwise than as itself.
  Outcome ForEachBytes(const TextStore& store, const DisplayCodec& codec, std::size_t first,
                       std::size_t last, std::size_t from, const Visit& visit) const;
  // Whether `codec` reads every ASCII byte but NUL, CR and LF as itself.
  bool PlainAscii(const DisplayCodec& codec) const;
  // The matches of `size` bytes of ASCII rows joined by CR LF, as they lie
  // in the piece.
  Outcome MatchPlain(const DisplayCodec& codec, const char* subject, std::size_t size,
                     std::size_t from, const Visit& visit) const;
  // The matches of one row, ASCII as it lies or decoded in utf8_, from `at`.
  Outcome MatchRowBytes(const DisplayCodec& codec, const char* subject, std::size_t size,
                        std::size_t at, std::size_t from, const Visit& visit) const;
  // Gives the engine's last match in `subject` to visit; kStopped when it
  // stops.
  Outcome Give(const DisplayCodec& codec, const char* subject, std::size_t from,
               const Visit& visit) const;
  // The text offset of position `at` of the decoded row in utf8_, walking on
  // from the last one asked for.
  std::size_t DecodedOffset(const DisplayCodec& codec, std::size_t at) const;

  QRegularExpression row_;
  QRegularExpression joined_regex_;
  bool joined_ = false;
  // Scratch of the decoded rows, kept between calls.
  // The bytes of rows_, from the first row's start (or of the 8-bit engine's
  // rows when the gap lies among them).
  mutable std::string bytes_;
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

  // The 8-bit engine, when there is one and the pattern suits it.
  struct Engine;
  std::unique_ptr<Engine> engine_;
  mutable const unsigned char* piece_data_ = nullptr;  // the rows' bytes
  mutable std::size_t piece_ = 0;                      // their text offset
  mutable std::string utf8_;                           // a row decoded
  mutable std::size_t row_bytes_ = 0;                  // its text offset
  mutable std::size_t row_size_ = 0;                   // its bytes
  mutable const DisplayCodec* plain_codec_ = nullptr;  // PlainAscii's last answer
  mutable bool plain_ascii_ = false;
  mutable std::size_t last_given_ = 0;  // text offset of the last match given + 1
  // Count's matches so far, the mark and its place, while it runs.
  mutable bool counting_ = false;
  mutable std::size_t counted_ = 0;
  mutable std::size_t mark_ = 0;
  mutable std::size_t place_ = 0;
};

}  // namespace kvt7::ui
