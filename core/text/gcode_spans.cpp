/*
 * Finds the coloured spans of one row that fall in the byte window [from, to) and writes them in
 * ascending order, without overlap, to the caller's buffer. Step block rows and percent rows are
 * settled first and give a single span; other rows are read byte by byte from a point at or before
 * the window, switching between comment and code. Spans pass through Writer, which clips them to
 * the window and reports a full buffer, whereupon reading stops with what was gathered. Nothing is
 * kept between calls.
 */
#include "core/text/gcode_spans.h"

#include <algorithm>

namespace kvt7 {

namespace {

// Setting bit 0x20 folds case; a byte of 0x80 or above stays beyond 'z', so it never counts as a
// letter.
constexpr bool IsLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
constexpr bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// The kind of an address letter's word; false when the letter is not coloured.
bool WordKind(unsigned char letter, GcodeSpanKind& kind) {
  switch (letter | 0x20) {
    case 'g':
      kind = GcodeSpanKind::kGWord;
      return true;
    case 'm':
      kind = GcodeSpanKind::kMWord;
      return true;
    case 'x':
    case 'y':
    case 'z':
    case 'a':
    case 'b':
    case 'c':
    case 'u':
    case 'v':
    case 'w':
    case 'i':
    case 'j':
    case 'k':
    case 'r':
      kind = GcodeSpanKind::kAxisWord;
      return true;
    case 'f':
    case 's':
    case 't':
      kind = GcodeSpanKind::kFeedWord;
      return true;
    case 'n':
      kind = GcodeSpanKind::kLineNumber;
      return true;
    default:
      return false;
  }
}

// The match is exact, capitals and no spaces: "M312" and "G04P-5" pass, "G04P-" does not.
bool IsStepBlockRow(std::string_view row) {
  const auto at = [&row](std::size_t i) { return static_cast<unsigned char>(row[i]); };
  if (row.size() == 4 && row[0] == 'M' && (row[1] == '3' || row[1] == '4')) {
    return IsDigit(at(2)) && IsDigit(at(3));
  }
  if (row.size() < 4 || row.size() > 64 || row.substr(0, 4) != "G04P") return false;
  std::size_t i = 4;
  if (i < row.size() && row[i] == '-') ++i;
  if (i == row.size()) return row.size() == 4;  // "G04P" alone: an empty dwell
  for (; i < row.size(); ++i) {
    if (!IsDigit(at(i))) return false;
  }
  return true;
}

// Looks at no more than 64 bytes, so a '%' behind 64 blanks is not found.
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
    // Tested before the capacity, so a span wholly outside the window does not report a full
    // buffer.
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
  if (IsStepBlockRow(row)) {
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
  // A byte below 0x80 is never a lead byte; whether it stands alone or is a trail byte, the next
  // byte begins a character, so pairs are read in step from there. If the look-behind has no such
  // byte, reading starts at `from`.
  if (from <= kGcodeLookBehind) {
    start = 0;
  } else {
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
  // The row before `start` is unread, so the first delimiter ahead decides: in "abc) G1" the ")"
  // comes first, so reading began inside a comment. Reaching `to` without one counts as code.
  if (start > 0) {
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
    const unsigned char b = p[i];
    if (in_comment) {
      if (b == ')' || b == '\r' || b == '\n') {
        const std::size_t end = b == ')' ? i + 1 : i;
        if (!writer.Add(comment_start, end, GcodeSpanKind::kComment)) return writer.count();
        in_comment = false;
        after_letter = false;
        i = end;
      } else {
        // Stepping over whole pairs keeps a trail byte from being tested as a delimiter.
        i += pair_at(i) ? 2u : 1u;
      }
      continue;
    }
    if (b == '(') {
      in_comment = true;
      comment_start = i++;
      continue;
    }
    if (b == ';') {
      std::size_t end = i + 1;
      while (end < to && p[end] != '\r' && p[end] != '\n') end += pair_at(end) ? 2u : 1u;
      // A pair straddling the window's end carries `end` one past `to`.
      end = std::min(end, to);
      if (!writer.Add(i, end, GcodeSpanKind::kComment)) return writer.count();
      i = end;
      after_letter = false;
      continue;
    }
    if (pair_at(i)) {
      i += 2;
      after_letter = false;
      continue;
    }
    if (IsLetter(b)) {
      GcodeSpanKind kind;
      if (!after_letter && WordKind(b, kind)) {
        // With the window ending just after the X of "X-.5", the three extra bytes still reach the
        // 5, so X is coloured. A space ends the attempt: "G 1" gets no span.
        std::size_t j = i + 1;
        if (j < read_end && (p[j] == '+' || p[j] == '-')) ++j;
        bool digits = false;
        while (j < read_end && IsDigit(p[j])) ++j, digits = true;
        if (j < read_end && p[j] == '.') {
          ++j;
          while (j < read_end && IsDigit(p[j])) ++j, digits = true;
        }
        if (digits) {
          if (!writer.Add(i, j, kind)) return writer.count();
          i = j;
          after_letter = false;
          continue;
        }
      }
      // Keeps a letter inside a run from starting a word: in "MSG1" the G follows letters, so "G1"
      // is not coloured, while in "X1Y2" both words are.
      after_letter = true;
      ++i;
      continue;
    }
    after_letter = false;
    ++i;
  }
  // A comment still open at the window's end is coloured up to `to`.
  if (in_comment) writer.Add(comment_start, to, GcodeSpanKind::kComment);
  return writer.count();
}

}  // namespace kvt7
