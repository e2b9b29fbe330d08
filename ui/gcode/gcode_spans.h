// The colour spans of one row of a part program, from the row's bytes alone:
// no pass over the text and no state carried from other rows, so that only
// the rows being drawn cost anything.
//
// What is coloured:
//   words: an address letter (either case) directly followed by a number,
//   with an optional sign, digits and an optional decimal point ("X-1.5",
//   "x.5", "F1200."). The letter must not follow another ASCII letter, so the
//   letters of "MSG" or "GOTO" are no addresses. G and M words, the axis and
//   arc words X Y Z A B C U V W I J K R, the feed, speed and tool words F S T,
//   and line numbers N each have a kind; other addresses (O, P, ...) are not
//   coloured.
//   comments: from '(' to the next ')' or the end of the row, and from ';' to
//   the end of the row; a lone CR or LF inside the row also ends them.
//   a row whose first byte other than spaces and tabs is '%': the whole row.
//   a row that is one of the two lines of a step block, exactly as the
//   removal takes them (IsStepBlockLine, core/text/step_lines.h): the whole
//   row.
//
// The second byte of a GBK pair is never read as a letter, a bracket or a
// semicolon (a lead byte 0x81..0xFE takes the byte after it unless that is
// NUL), and UTF-8 sequences are bytes of 0x80 and above, which nothing here
// matches: a span starts and ends only on ASCII bytes or at the row's ends, so
// it never splits a character.
//
// A window [from, to) of the row can be asked for, so that a very long row is
// never read whole: spans are clipped to the window. A window that starts
// inside the row is read from an earlier start, at most kLookBehind bytes
// before `from`: just after the first byte below 0x80 there (a byte that
// always ends a character in every code page), so that a word or comment
// opened within those bytes is seen. A comment opened earlier than that is
// taken as code, unless a ')' comes before any '(' in the window read, which
// shows that the window starts inside a comment. Reading is bounded by the
// window plus the look-behind; the checks of whole-row kinds look at most at
// the row's first 64 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text/code_page.h"

namespace kvt7 {

enum class GcodeSpanKind : std::uint8_t {
  kGWord,
  kMWord,
  kAxisWord,      // X Y Z A B C U V W I J K R
  kFeedWord,      // F S T
  kLineNumber,    // N
  kComment,       // ( ... ) and ; to the end of the row
  kPercentRow,    // a row starting with %
  kStepBlockRow,  // a line of a step block
};

struct GcodeSpan {
  std::uint32_t start = 0;  // offset in the row
  std::uint32_t length = 0;
  GcodeSpanKind kind = GcodeSpanKind::kGWord;

  friend bool operator==(const GcodeSpan&, const GcodeSpan&) = default;
};

inline constexpr std::size_t kGcodeLookBehind = 256;

// Writes the spans of the row's bytes [from, to) into `out` in ascending
// order, at most `capacity` of them, and returns how many it wrote. When the
// buffer fills up, the rest follows from a call with `from` at the end of the
// last span written. `from` must be a character boundary (the start of a
// character the row is drawn from). Takes time in proportion to
// to - from + kLookBehind and allocates nothing.
std::size_t GcodeSpans(std::string_view row, std::size_t from, std::size_t to, CodePage cp,
                       GcodeSpan* out, std::size_t capacity);

// The same for the whole row.
inline std::size_t GcodeSpans(std::string_view row, CodePage cp, GcodeSpan* out,
                              std::size_t capacity) {
  return GcodeSpans(row, 0, row.size(), cp, out, capacity);
}

}  // namespace kvt7
