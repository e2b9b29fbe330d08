/*
 * Turns the bytes of one row into coloured spans in a single forward scan. GcodeSpans first
 * settles the two whole-row kinds, then picks a place at or before the window to start reading,
 * works out whether that place lies inside a comment, and walks on through a table that classes
 * each byte. Spans go out through Writer, which clips them to the window, so text read before the
 * window shapes the result without being reported. The scan carries two pieces of state,
 * in_comment and after_letter, and both have to be right at the starting byte.
 */
#include "ui/gcode/gcode_spans.h"

#include <algorithm>

#include "core/text/step_lines.h"

namespace kvt7 {

namespace {

// Setting bit 0x20 folds upper case onto lower; bytes from 0x80 up keep their top bit and so stay
// above 'z'.
constexpr bool IsLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
constexpr bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// What a byte can start, for the scan.
enum class ByteClass : std::uint8_t {
  kPlain,
  kWordLetter,   // a coloured address letter
  kOtherLetter,  // any other ASCII letter
  kOpen,         // (
  kClose,        // )
  kSemicolon,
  kBreak,  // CR or LF
  kHigh,   // 0x80..0xFF: a possible lead byte
};

struct Classes {
  ByteClass of[256];
  GcodeSpanKind kind[256];  // of a word letter
};

constexpr Classes MakeClasses() {
  Classes t{};
  for (int b = 0; b < 256; ++b) {
    t.of[b] = b >= 0x80 ? ByteClass::kHigh : ByteClass::kPlain;
    t.kind[b] = GcodeSpanKind::kGWord;
  }
  // Every letter is classed as uncoloured first and word() then overrides some of them, so this
  // loop has to stay ahead of the word() calls.
  for (int b = 'A'; b <= 'Z'; ++b) t.of[b] = t.of[b + 0x20] = ByteClass::kOtherLetter;
  const auto word = [&t](const char* letters, GcodeSpanKind kind) {
    for (const char* l = letters; *l != '\0'; ++l) {
      const auto u = static_cast<unsigned char>(*l);
      t.of[u] = t.of[u | 0x20] = ByteClass::kWordLetter;
      t.kind[u] = t.kind[u | 0x20] = kind;
    }
  };
  word("G", GcodeSpanKind::kGWord);
  word("M", GcodeSpanKind::kMWord);
  word("XYZABCUVWIJKR", GcodeSpanKind::kAxisWord);
  word("FST", GcodeSpanKind::kFeedWord);
  word("N", GcodeSpanKind::kLineNumber);
  t.of[static_cast<unsigned char>('(')] = ByteClass::kOpen;
  t.of[static_cast<unsigned char>(')')] = ByteClass::kClose;
  t.of[static_cast<unsigned char>(';')] = ByteClass::kSemicolon;
  t.of[static_cast<unsigned char>('\r')] = ByteClass::kBreak;
  t.of[static_cast<unsigned char>('\n')] = ByteClass::kBreak;
  return t;
}

constexpr Classes kClasses = MakeClasses();

// The first byte that is not a space or tab decides. A row with 64 or more leading blanks is no
// percent row, which bounds the work on long rows.
bool IsPercentRow(std::string_view row) {
  const std::size_t n = std::min<std::size_t>(row.size(), 64);
  for (std::size_t i = 0; i < n; ++i) {
    if (row[i] == ' ' || row[i] == '\t') continue;
    return row[i] == '%';
  }
  return false;
}

class Writer {
 public:
  Writer(std::size_t from, std::size_t to, GcodeSpan* out, std::size_t capacity)
      : from_(from), to_(to), out_(out), capacity_(capacity) {}
  // Adds [start, end) clipped to the window; false when the buffer is full.
  bool Add(std::size_t start, std::size_t end, GcodeSpanKind kind) {
    start = std::max(start, from_);
    end = std::min(end, to_);
    // A span wholly outside the window takes no slot and still counts as success, so the scan
    // carries on through the look-behind even with a small buffer.
    if (start >= end) return true;
    if (count_ == capacity_) return false;
    out_[count_++] = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start),
                      kind};
    return true;
  }
  std::size_t count() const { return count_; }

 private:
  std::size_t from_, to_;
  GcodeSpan* out_;
  std::size_t capacity_;
  std::size_t count_ = 0;
};

}  // namespace

std::size_t GcodeSpans(std::string_view row, std::size_t from, std::size_t to, CodePage cp,
                       GcodeSpan* out, std::size_t capacity) {
  to = std::min(to, row.size());
  if (from >= to || capacity == 0) return 0;
  Writer writer(from, to, out, capacity);
  if (IsStepBlockLine(row)) {
    writer.Add(0, row.size(), GcodeSpanKind::kStepBlockRow);
    return writer.count();
  }
  if (IsPercentRow(row)) {
    writer.Add(0, row.size(), GcodeSpanKind::kPercentRow);
    return writer.count();
  }

  const auto* p = reinterpret_cast<const unsigned char*>(row.data());
  const bool gbk = cp == CodePage::kGbk936;
  // Where reading starts: see the header.
  std::size_t start = from;
  if (from <= kGcodeLookBehind) {
    start = 0;
  } else {
    // When all the bytes looked at are 0x80 or above, start stays at from, which the caller
    // guarantees to be a character boundary.
    for (std::size_t i = from - kGcodeLookBehind; i < from; ++i) {
      if (p[i] < 0x80) {
        start = i + 1;
        break;
      }
    }
  }
  // The bytes that take part in reading a pair: a lead byte and the byte
  // after it unless that is NUL.
  const auto pair_at = [&](std::size_t i) {
    return gbk && IsLeadByte(cp, p[i]) && i + 1 < row.size() && p[i + 1] != 0;
  };
  bool in_comment = false;
  if (start > 0) {
    // Whichever of these bytes comes first decides: with "abc) G1" ahead, the ')' has no opener,
    // so the comment runs from start through it. After a '(' or ';' a later ')' proves nothing
    // about the start.
    for (std::size_t i = start; i < to; ++i) {
      if (pair_at(i)) {
        ++i;
      } else if (p[i] == '(' || p[i] == ';' || p[i] == '\r' || p[i] == '\n') {
        break;
      } else if (p[i] == ')') {
        in_comment = true;
        break;
      }
    }
  }
  // Numbers are read at most three bytes past the window (sign, point,
  // digit), enough to know whether a letter at its end starts a word.
  const std::size_t read_end = std::min(row.size(), to + 3);
  bool after_letter = start > 0 && start - 1 < row.size() && IsLetter(p[start - 1]);
  std::size_t comment_start = start;
  std::size_t i = start;
  while (i < to) {
    if (in_comment) {
      while (i < to) {
        const ByteClass c = kClasses.of[p[i]];
        if (c == ByteClass::kClose || c == ByteClass::kBreak) break;
        i += c == ByteClass::kHigh && pair_at(i) ? 2u : 1u;
      }
      if (i >= to) break;
      // The ')' belongs to the comment; a CR or LF does not, and the next round reads it as an
      // ordinary byte.
      const std::size_t end = p[i] == ')' ? i + 1 : i;
      if (!writer.Add(comment_start, end, GcodeSpanKind::kComment)) return writer.count();
      in_comment = false;
      after_letter = false;
      i = end;
      continue;
    }
    switch (kClasses.of[p[i]]) {
      case ByteClass::kOpen:
        in_comment = true;
        comment_start = i++;
        break;
      case ByteClass::kSemicolon: {
        std::size_t end = i + 1;
        while (end < to && p[end] != '\r' && p[end] != '\n') end += pair_at(end) ? 2u : 1u;
        // A pair that straddles the window's end carries end one byte past it.
        end = std::min(end, to);
        if (!writer.Add(i, end, GcodeSpanKind::kComment)) return writer.count();
        i = end;
        after_letter = false;
        break;
      }
      case ByteClass::kHigh:
        i += pair_at(i) ? 2u : 1u;
        after_letter = false;
        break;
      case ByteClass::kWordLetter: {
        if (!after_letter) {
          // For "X-1.5" at 0, j passes the sign to 2, the digit to 3, the point to 4 and the last
          // digit to 5, giving [0, 5). "X." has no digit on either side of the point and is left
          // as a bare letter.
          std::size_t j = i + 1;
          if (j < read_end && (p[j] == '+' || p[j] == '-')) ++j;
          const std::size_t digits_from = j;
          while (j < read_end && IsDigit(p[j])) ++j;
          bool digits = j > digits_from;
          if (j < read_end && p[j] == '.') {
            const std::size_t point = ++j;
            while (j < read_end && IsDigit(p[j])) ++j;
            digits = digits || j > point;
          }
          if (digits) {
            if (!writer.Add(i, j, kClasses.kind[p[i]])) return writer.count();
            // after_letter is still false here, so in "G1X5" the X starts a word of its own right
            // after the digit.
            i = j;
            break;
          }
        }
        // A letter without a number bars the next one from starting a word: in "MSG1" the M sets
        // the flag, and S and G are passed over.
        after_letter = true;
        ++i;
        break;
      }
      case ByteClass::kOtherLetter:
        after_letter = true;
        ++i;
        break;
      default:
        after_letter = false;
        ++i;
        break;
    }
  }
  if (in_comment) writer.Add(comment_start, to, GcodeSpanKind::kComment);
  return writer.count();
}

}  // namespace kvt7
