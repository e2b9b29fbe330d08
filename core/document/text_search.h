// Find and replace over the text box's store, with plain byte patterns.
//
// The store is searched where its bytes lie: the run before the gap and the
// run after it are scanned in place, and only the fewer than 2 x pattern-size
// bytes around the gap are copied, for the matches that straddle it. The scan
// looks for the pattern's first and last byte sixteen positions at a time and
// compares the whole pattern only where both agree.
//
// A match is a run of bytes equal to the pattern that starts and ends on
// character boundaries of the code page:
//   GBK: never between a lead byte 0x81..0xFE and the byte it takes (any
//   byte but NUL, as the break rule reads pairs). Whether a position is a
//   second byte is decided from the run of lead bytes directly before it (an
//   odd run makes it one), so the cost is that run's length, never a pass
//   from the start of the text.
//   UTF-8: never inside a well-formed sequence of two to four bytes; every
//   other byte is a character of its own (shown as an escape), so an invalid
//   byte is found by itself. The sequences of U+2028, U+2029 and
//   U+F700..U+F7FF are shown as escapes of their bytes too, and so are bytes
//   of their own here. At most three bytes are looked at before a position.
//   Single-byte code page: every position is a boundary.
//
// Options:
//   match_case off: ASCII letters A..Z and a..z match either case; nothing
//   else is folded (GBK and the other scripts of UTF-8 have no case here). A
//   letter that is the second byte of a GBK pair is compared exactly.
//   whole_words: the match must not run on into a word on either side. The
//   words are those of a part program: ASCII letters and '_' are letters,
//   ASCII digits and '.' are number bytes. Two characters join into one word
//   when both are letters or number bytes, except a number byte followed by a
//   letter: a new address starts there ("G1X10" is the words G1 and X10).
//   So X10 is not found in X100, X10.5 or AX10 but is in G1X10Y5 and X10 Y5,
//   and G0 is not found in G01. Every other character, Chinese included,
//   separates words, so T2 is found in "(换刀T2)".
//
// Matches counted or replaced one after the other do not overlap: the next
// one is looked for from the end of the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/text_store.h"
#include "core/text/code_page.h"

namespace kvt7 {

struct FindOptions {
  bool match_case = true;
  bool whole_words = false;
};

// A pattern prepared for searching in texts of one code page. An empty
// pattern matches nothing.
class TextFinder {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  TextFinder(std::string pattern, CodePage cp, FindOptions options = {});

  const std::string& pattern() const { return pattern_; }
  std::size_t size() const { return pattern_.size(); }

  // The start of the first match that starts at or after `from`; npos when
  // there is none.
  std::size_t Next(const TextStore& store, std::size_t from) const;
  // The start of the last match that starts before `before`; npos when there
  // is none. A match may reach past `before`.
  std::size_t Previous(const TextStore& store, std::size_t before) const;
  // Whether a match starts at `offset`.
  bool MatchesAt(const TextStore& store, std::size_t offset) const;

  // One slice of counting: the matches that start in [from, from + budget),
  // one after the other as above, and where the next slice starts (after the
  // last match counted, and at least from + budget). The count is done when
  // `next` reaches the store's size. Calling this with a budget of a few
  // megabytes at a time counts a large text without holding up typing. A
  // budget of 0 counts as 1.
  struct Count {
    std::size_t matches = 0;
    std::size_t next = 0;
  };
  Count CountFrom(const TextStore& store, std::size_t from, std::size_t budget) const;
  // All matches of the text in one go.
  std::size_t CountAll(const TextStore& store) const;

  // Calls visit(start) for every match that starts in [from, to), one after
  // the other as above, in ascending order, until visit returns false.
  // Returns the end of the last match visited, or `from` when none was.
  std::size_t ForEach(const TextStore& store, std::size_t from, std::size_t to,
                      const std::function<bool(std::size_t)>& visit) const;

 private:
  friend struct FinderScan;  // the scanning, in the source file
  enum class CharClass : std::uint8_t { kOther, kLetter, kNumber };

  std::string pattern_;
  std::string folded_;     // the pattern with its foldable letters in lower case
  std::string fold_mask_;  // 0x20 where a byte is a foldable letter, else 0
  CodePage code_page_;
  FindOptions options_;
  bool any_fold_ = false;
  CharClass first_class_ = CharClass::kOther;
  CharClass last_class_ = CharClass::kOther;
};

// Byte strings, one for each match of a replace all, kept as runs: a string
// that the next match repeats is held once. Matches of a plain pattern all
// hold the same bytes (unless case is ignored) and take the same
// replacement, so a record costs memory in proportion to the matches, not
// to their bytes; an expression's matches and replacements may differ one
// by one, and each different one is held.
class MatchBytes {
 public:
  // Appends the bytes of the next match.
  void Add(std::string_view bytes);
  std::size_t count() const { return count_; }
  // The bytes of match i (i < count()). Matches asked for in order cost
  // nothing to find.
  std::string_view operator[](std::size_t i) const;
  // The runs held (each a string and the match it starts at).
  std::size_t runs() const { return firsts_.size(); }
  std::size_t MemoryUsed() const {
    return bytes_.capacity() + (ends_.capacity() + firsts_.capacity()) * sizeof(std::size_t);
  }

 private:
  std::string bytes_;                // the runs' strings one after the other
  std::vector<std::size_t> ends_;    // where run r's string ends in bytes_
  std::vector<std::size_t> firsts_;  // the first match of run r
  std::size_t count_ = 0;
  mutable std::size_t last_run_ = 0;  // the run last asked for
};

// Replace all, as an undo step can keep it: where the matches were, what
// they held and what replaced them, in memory in proportion to the matches,
// not to the text.
struct ReplaceAllResult {
  // Starts of the matches in the text before the replacement, ascending and
  // not overlapping.
  std::vector<std::size_t> positions;
  MatchBytes found;
  MatchBytes replacements;

  // Adds a match at `position` (after the last one), with what it held and
  // its replacement.
  void Add(std::size_t position, std::string_view held, std::string_view replaced) {
    positions.push_back(position);
    found.Add(held);
    replacements.Add(replaced);
  }
  std::string_view Found(std::size_t i) const { return found[i]; }
  std::string_view Replacement(std::size_t i) const { return replacements[i]; }
  std::size_t count() const { return positions.size(); }
  // Bytes of memory it holds, for the history's budget.
  std::size_t MemoryUsed() const {
    return positions.capacity() * sizeof(std::size_t) + found.MemoryUsed() +
           replacements.MemoryUsed();
  }
};

// A replace all put together from its matches, given one after the other
// (ascending, not overlapping): the text with each replaced, built in the
// same pass into `new_text` (cleared first), and the record of the undo step.
class ReplaceAllBuilder {
 public:
  ReplaceAllBuilder(const TextStore& store, std::string& new_text);
  // The match [from, to) of the store is replaced by `replacement`.
  void Add(std::size_t from, std::size_t to, std::string_view replacement);
  // The rest of the text copied; the record.
  ReplaceAllResult Finish();

 private:
  const TextStore& store_;
  std::string& new_text_;
  std::string held_;  // the bytes of the match being added
  std::size_t copied_ = 0;
  ReplaceAllResult result_;
};

// The text with the replacement applied / reverted, built in one pass over
// the store. Throw std::invalid_argument, and change nothing, when the store
// does not hold the matches (apply) or the replacements (revert) at their
// places.
std::string AppliedText(const TextStore& store, const ReplaceAllResult& result);
std::string RevertedText(const TextStore& store, const ReplaceAllResult& result);
// The same, made the store's text: the new text is built beside the old one
// and adopted by the store, which indexes its rows again; for a moment the
// text is held twice.
void ApplyReplaceAll(TextStore& store, const ReplaceAllResult& result);
void RevertReplaceAll(TextStore& store, const ReplaceAllResult& result);

// Whether `offset` (0..size) is a character boundary of the store's text in
// the code page, by the rules above.
bool IsCharBoundary(const TextStore& store, std::size_t offset, CodePage cp);

}  // namespace kvt7
