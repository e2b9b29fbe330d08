#include "core/text/gcode_line.h"

#include <cstring>

namespace kvt7 {

namespace {

constexpr std::uint64_t kWholeCap = 1000000000000000000ULL;  // 10^18

constexpr std::uint32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};

constexpr bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }
constexpr bool IsLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// Motion codes in tenths, as GcodeLine::motion holds them.
constexpr bool IsMotion(std::int64_t t) {
  return t == 0 || t == 10 || t == 20 || t == 30 || t == 330 || (t >= 382 && t <= 385) ||
         t == 730 || t == 740 || t == 760 || (t >= 800 && t <= 890 && t % 10 == 0);
}
constexpr bool IsCycle(std::int64_t t) {
  return t == 730 || t == 740 || t == 760 || (t >= 810 && t <= 890 && t % 10 == 0);
}

}  // namespace

std::int64_t GcodeNumber::Tenths() const {
  if (negative || fraction_rest || whole > kWholeCap / 1000) return -1;
  const auto tens = static_cast<std::int64_t>(whole) * 10;
  if (fraction_digits == 0) return tens;
  const std::uint32_t below = kPowers[fraction_digits - 1];
  if (fraction % below != 0) return -1;
  return tens + fraction / below;
}

double GcodeNumber::Value() const {
  double value = static_cast<double>(whole);
  if (fraction_digits > 0) value += static_cast<double>(fraction) / kPowers[fraction_digits];
  return negative ? -value : value;
}

void GcodeLineReader::Begin() {
  open_ = true;
  state_ = State::kStart;
  tape_ = colon_name_ = colon_digits_ = o_digits_only_ = step_mode_ = step_dwell_ = false;
  // Copied from a constant: a fresh GcodeLine() is built on the stack and
  // copied from there, and that copy waits for the stores that built it.
  static const GcodeLine kFresh;
  line_ = kFresh;
  word_count_ = 0;
}

void GcodeLineReader::Feed(const char* data, std::size_t size) {
  if (!open_) Begin();
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* const end = p + size;
  while (p < end) {
    switch (state_) {
      case State::kRest:
      case State::kBad:
        return;
      case State::kParen: {
        const void* close = std::memchr(p, ')', static_cast<std::size_t>(end - p));
        if (close == nullptr) return;
        p = static_cast<const unsigned char*>(close) + 1;
        state_ = State::kCode;
        break;
      }
      case State::kStart:
        // Most lines begin with a word: read it on the words' path.
        if (!keep_text_ && IsLetter(*p)) {
          state_ = State::kCode;
          break;
        }
        Byte(*p++);
        break;
      case State::kSlash:
      case State::kColon:
        Byte(*p++);
        break;
      default:
        if (keep_text_) {
          Byte(*p++);
        } else {
          p = ReadWords(p, end);
        }
        break;
    }
  }
}

const unsigned char* GcodeLineReader::ReadWords(const unsigned char* p,
                                                const unsigned char* const end) {
  // Threaded by jumps from one part of a word to the next, so that the
  // common line costs no jump through a table per word; the state is kept
  // only where the run ends.
  const auto blank = [](unsigned char b) { return b == ' ' || b == '\t'; };
  GcodeNumber& n = word_.number;
  bool fraction = false;
  // The digits so far, in locals: the bytes read may alias the word, so
  // stores to it would be made and read back at every digit; and a word's
  // fields, just cleared, are not read back (such a load from the stores of
  // the clearing waits for them).
  std::uint64_t whole = 0;
  unsigned count = 0;
  std::uint32_t fraction_value = 0;
  unsigned fraction_count = 0;
  bool fraction_rest = false;
  switch (state_) {
    case State::kCode:
      goto code;
    case State::kLetter:
      goto letter;
    case State::kSign:
      goto sign;
    case State::kPoint:
      goto point;
    case State::kWhole:
      whole = n.whole;
      count = n.digits;
      goto digits;
    case State::kFraction:
      fraction = true;
      fraction_value = n.fraction;
      fraction_count = n.fraction_digits;
      fraction_rest = n.fraction_rest;
      goto digits;
    default:
      return p;
  }
code:
  while (p < end && blank(*p)) ++p;
  if (p == end) {
    state_ = State::kCode;
    return p;
  }
  {
    const unsigned char b = *p++;
    if (IsLetter(b)) {
      word_.letter = static_cast<char>(b & ~0x20);
      word_.lower = (b & 0x20) != 0;
      n = GcodeNumber();
      whole = 0;
      count = 0;
      fraction_value = 0;
      fraction_count = 0;
      fraction_rest = false;
      goto letter;
    }
    if (b == '(' || b == ';') {
      line_.comment = true;
      state_ = b == '(' ? State::kParen : State::kRest;
    } else {
      state_ = State::kBad;
    }
    return p;
  }
letter:
  while (p < end && blank(*p)) ++p;
  if (p == end) {
    state_ = State::kLetter;
    return p;
  }
  if (*p == '+' || *p == '-') {
    n.negative = *p == '-';
    n.plus = *p == '+';
    ++p;
    goto sign;
  }
  goto number;
sign:
  while (p < end && blank(*p)) ++p;
  if (p == end) {
    state_ = State::kSign;
    return p;
  }
number:
  if (IsDigit(*p)) goto digits;
  if (*p != '.') {
    state_ = State::kBad;
    return p;
  }
  ++p;
  n.point = true;
point:
  while (p < end && blank(*p)) ++p;
  if (p == end) {
    state_ = State::kPoint;
    return p;
  }
  if (!IsDigit(*p)) {
    state_ = State::kBad;
    return p;
  }
  fraction = true;
digits:
  if (!keep_words_ && word_.letter != 'G' && word_.letter != 'M' && word_.letter != 'N') {
    // Only G, M and N words are read for their value unless the words are
    // kept: the digits of the others are only passed over.
    while (p < end && (IsDigit(*p) || blank(*p))) ++p;
  } else if (!fraction) {
    for (; p < end; ++p) {
      const unsigned char b = *p;
      if (IsDigit(b)) {
        whole = whole < kWholeCap / 10 ? whole * 10 + (b - '0') : kWholeCap;
        ++count;
      } else if (!blank(b)) {
        break;
      }
    }
    n.whole = whole;
    n.digits = static_cast<std::uint8_t>(count < 255 ? count : 255);
  } else {
    for (; p < end; ++p) {
      const unsigned char b = *p;
      if (IsDigit(b)) {
        if (fraction_count < 9) {
          fraction_value = fraction_value * 10 + static_cast<std::uint32_t>(b - '0');
          ++fraction_count;
        } else if (b != '0') {
          fraction_rest = true;
        }
      } else if (!blank(b)) {
        break;
      }
    }
    n.fraction = fraction_value;
    n.fraction_digits = static_cast<std::uint8_t>(fraction_count);
    n.fraction_rest = fraction_rest;
  }
  if (p == end) {
    state_ = fraction ? State::kFraction : State::kWhole;
    return p;
  }
  if (*p == '.' && !fraction) {
    ++p;
    n.point = true;
    fraction = true;
    goto digits;
  }
  EndWord();
  fraction = false;
  goto code;
}

void GcodeLineReader::Digit(unsigned char b) {
  GcodeNumber& n = word_.number;
  const auto d = static_cast<std::uint32_t>(b - '0');
  if (state_ == State::kFraction) {
    if (n.fraction_digits < 9) {
      n.fraction = n.fraction * 10 + d;
      ++n.fraction_digits;
    } else if (d != 0) {
      n.fraction_rest = true;
    }
  } else {
    n.whole = n.whole < kWholeCap / 10 ? n.whole * 10 + d : kWholeCap;
    if (n.digits < 255) ++n.digits;
  }
}

void GcodeLineReader::Byte(unsigned char b) {
  if (b == ' ' || b == '\t') return;
  const auto text = [this](unsigned char c) {
    if (!keep_text_) return;
    if (word_.text_size < GcodeWord::kTextMax) {
      word_.text[word_.text_size++] = static_cast<char>(c);
    } else {
      word_.text_cut = true;
    }
  };
  switch (state_) {
    case State::kStart:
      if (b == '/') {
        line_.block_delete = true;
        state_ = State::kSlash;
        return;
      }
      if (b == '%') {
        tape_ = true;
        state_ = State::kRest;
        return;
      }
      if (b == ':') {
        colon_name_ = true;
        state_ = State::kColon;
        return;
      }
      break;
    case State::kSlash:
      state_ = State::kCode;
      if (b >= '1' && b <= '9') {
        line_.block_delete_digit = static_cast<char>(b);
        return;
      }
      break;
    case State::kColon:
      if (IsDigit(b)) {
        colon_digits_ = true;
        return;
      }
      if (colon_digits_ && (b == '(' || b == ';')) break;
      state_ = State::kBad;
      return;
    case State::kLetter:
      if (b == '+' || b == '-') {
        word_.number.negative = b == '-';
        word_.number.plus = b == '+';
        text(b);
        state_ = State::kSign;
        return;
      }
      [[fallthrough]];
    case State::kSign:
      if (IsDigit(b)) {
        text(b);
        state_ = State::kWhole;
        Digit(b);
      } else if (b == '.') {
        text(b);
        word_.number.point = true;
        state_ = State::kPoint;
      } else {
        state_ = State::kBad;
      }
      return;
    case State::kPoint:
      if (!IsDigit(b)) {
        state_ = State::kBad;
        return;
      }
      state_ = State::kFraction;
      text(b);
      Digit(b);
      return;
    case State::kWhole:
    case State::kFraction:
      if (IsDigit(b)) {
        text(b);
        Digit(b);
        return;
      }
      if (b == '.' && state_ == State::kWhole) {
        text(b);
        word_.number.point = true;
        state_ = State::kFraction;
        return;
      }
      EndWord();
      state_ = State::kCode;
      break;
    default:
      break;
  }
  // Between words.
  if (state_ == State::kColon) {
    // Digits ended by a comment.
  } else if (IsLetter(b)) {
    word_ = GcodeWord();
    word_.letter = static_cast<char>(b & ~0x20);
    word_.lower = (b & 0x20) != 0;
    state_ = State::kLetter;
    return;
  } else if (b != '(' && b != ';') {
    state_ = State::kBad;
    return;
  }
  line_.comment = true;
  state_ = b == '(' ? State::kParen : State::kRest;
}

void GcodeLineReader::EndWord() {
  const GcodeNumber& n = word_.number;
  GcodeLine& line = line_;
  const bool plain = !word_.lower && !n.negative && !n.plus && !n.point;
  if (line.words == 0) {
    o_digits_only_ = word_.letter == 'O' && !n.negative && !n.plus && !n.point;
    step_mode_ = plain && word_.letter == 'M' && n.digits == 3 && n.whole >= 300 && n.whole < 500;
    step_dwell_ = plain && word_.letter == 'G' && n.digits == 2 && n.whole == 4;
  } else if (line.words == 1) {
    step_dwell_ = step_dwell_ && word_.letter == 'P' && !word_.lower && !n.plus && !n.point;
  }
  if (line.words < UINT16_MAX) ++line.words;
  if (keep_words_ && word_count_ < kMaxWords) {
    // Field by field: a wide copy would load the fields just stored one by
    // one, and such a load waits for those stores.
    GcodeWord& kept = words_[word_count_++];
    kept.letter = word_.letter;
    kept.lower = word_.lower;
    kept.text_size = word_.text_size;
    kept.text_cut = word_.text_cut;
    if (keep_text_) kept.text = word_.text;
    GcodeNumber& to = kept.number;
    to.negative = n.negative;
    to.plus = n.plus;
    to.point = n.point;
    to.whole = n.whole;
    to.digits = n.digits;
    to.fraction = n.fraction;
    to.fraction_digits = n.fraction_digits;
    to.fraction_rest = n.fraction_rest;
  }
  switch (word_.letter) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'A':
    case 'B':
    case 'C':
    case 'U':
    case 'V':
    case 'W':
      line.axis = true;
      break;
    case 'G': {
      const std::int64_t t = n.Tenths();
      if (IsMotion(t)) line.motion = static_cast<std::int16_t>(t);
      if (t == 40 || t == 100 || t == 920) line.non_motion_g = true;
      if (t == 400 || t == 410 || t == 420) {
        line.compensation = static_cast<std::int8_t>(t / 10 - 40);
      }
      break;
    }
    case 'M':
      if (!n.negative && n.IsWhole()) {
        if (n.whole == 2 || n.whole == 30) line.end_word = true;
        if (n.whole == 98 || n.whole == 99) line.call = true;
        if (n.whole == 6) line.tool_change = true;
      }
      break;
    case 'T':
      line.tool_change = true;
      break;
    case 'N':
      if (n.IsWhole()) {
        line.n_word = true;
        line.n_value =
            n.negative ? -static_cast<std::int64_t>(n.whole) : static_cast<std::int64_t>(n.whole);
      }
      break;
    default:
      break;
  }
}

const GcodeLine& GcodeLineReader::End() {
  if (!open_) Begin();
  open_ = false;
  switch (state_) {
    case State::kLetter:
    case State::kSign:
    case State::kPoint:
      state_ = State::kBad;
      break;
    case State::kWhole:
    case State::kFraction:
      EndWord();
      break;
    case State::kColon:
      if (!colon_digits_) state_ = State::kBad;
      break;
    default:
      break;
  }
  GcodeLine& line = line_;
  if (colon_name_ && line.words > 0) state_ = State::kBad;  // ":" and digits, comments only
  if (state_ == State::kBad) {
    // Nothing of an unreadable line counts but its block-delete mark and its
    // bytes.
    const GcodeLine read = line;
    line = GcodeLine();
    line.kind = GcodeLineKind::kUnreadable;
    line.block_delete = read.block_delete;
    line.block_delete_digit = read.block_delete_digit;
    line.comment = read.comment;
    word_count_ = 0;
  } else if (tape_) {
    line.kind = GcodeLineKind::kTape;
  } else if (colon_name_) {
    line.kind = GcodeLineKind::kName;
  } else if (line.words == 0) {
    line.kind = line.comment ? GcodeLineKind::kComment : GcodeLineKind::kBlank;
  } else if (line.words == 1 && o_digits_only_) {
    line.kind = GcodeLineKind::kName;
  } else {
    line.kind = GcodeLineKind::kOrdinary;
    line.step_like = !line.comment && !line.block_delete &&
                     ((line.words == 1 && step_mode_) || (line.words == 2 && step_dwell_));
  }
  return line;
}

GcodeLineState GcodeProgramReader::Next(const GcodeLine& line) {
  GcodeLineState& s = state_;
  s.program_end = false;
  if (line.IsUnreadable()) return s;
  if (!s.after_end) {
    if (line.kind == GcodeLineKind::kTape) ++tape_lines_;
    if (line.end_word || tape_lines_ == 2) s.program_end = s.after_end = true;
  }
  if (line.motion >= 0) {
    s.motion = line.motion;
    s.cycle = IsCycle(line.motion);
  }
  if (line.compensation >= 0) s.compensation = line.compensation > 0;
  return s;
}

}  // namespace kvt7
