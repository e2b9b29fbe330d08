#include "core/text/gcode_line.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The facts of a G word whose value in tenths is `t` (-1: none of them).
[[gnu::always_inline]] inline void FoldG(GcodeLine& line, std::int64_t t) {
  if (IsMotion(t)) line.motion = static_cast<std::int16_t>(t);
  if (t == 40 || t == 100 || t == 920) line.non_motion_g = true;
  if (t == 400 || t == 410 || t == 420) {
    line.compensation = static_cast<std::int8_t>(t / 10 - 40);
  }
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
  // Copied from a constant: a fresh one built on the stack would be read
  // back in wide loads from its narrow stores, which stalls.
  static constexpr GcodeLine kFresh{};
  line_ = kFresh;
  word_count_ = 0;
}

namespace {

// Bit i of each mask tells the class of byte i of a line of at most 64 bytes:
// the classes of the word syntax. What a letter stands for is taken from
// kLetterFacts for the letters alone.
struct ByteClasses {
  std::uint64_t blank = 0, digit = 0, point = 0, sign = 0, letter = 0;

  // Adds the bits of `part` that `keep` selects, after dropping its lowest
  // `drop` and moving it up by `shift`.
  void Add(const ByteClasses& part, unsigned drop, std::uint64_t keep, unsigned shift) {
    blank |= ((part.blank >> drop) & keep) << shift;
    digit |= ((part.digit >> drop) & keep) << shift;
    point |= ((part.point >> drop) & keep) << shift;
    sign |= ((part.sign >> drop) & keep) << shift;
    letter |= ((part.letter >> drop) & keep) << shift;
  }
};

// What a letter (either case) stands for in the facts; 0 for any other byte.
enum : std::uint8_t {
  kAxisLetter = 1,  // X Y Z A B C U V W
  kToolLetter = 2,  // T
  kGLetter = 4,
  kMLetter = 8,
  kNLetter = 16,
};
constexpr std::array<std::uint8_t, 256> kLetterFacts = [] {
  std::array<std::uint8_t, 256> facts{};
  for (const char c : std::string_view("XYZABCUVW")) {
    facts[static_cast<unsigned char>(c)] = kAxisLetter;
  }
  facts['T'] = kToolLetter;
  facts['G'] = kGLetter;
  facts['M'] = kMLetter;
  facts['N'] = kNLetter;
  for (unsigned c = 'A'; c <= 'Z'; ++c) facts[c | 0x20] = facts[c];
  return facts;
}();

#if defined(__SSE2__)
// The classes of 16 bytes, in the low 16 bits of each mask.
[[gnu::always_inline]] inline ByteClasses ClassesOf16(__m128i v) {
  const auto bits = [](__m128i m) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
  };
  const auto is = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  // Signed compares: bytes of 0x80 and above are negative and fall in no
  // range. A byte or'ed with 0x20 is a lower-case letter only when the byte
  // is that letter in either case.
  const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
  ByteClasses c;
  c.blank = bits(_mm_or_si128(is(v, ' '), is(v, '\t')));
  c.digit = bits(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                               _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1))));
  c.point = bits(is(v, '.'));
  c.sign = bits(_mm_or_si128(is(v, '+'), is(v, '-')));
  c.letter = bits(_mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1))));
  return c;
}
#endif

// The classes of the `size` bytes (at most 64) at `data`, reading none
// beyond them (loads that overlap the ones before are shifted into place).
[[gnu::always_inline]] inline ByteClasses ClassesOf(const char* data, std::size_t size) {
  ByteClasses c;
#if defined(__SSE2__)
  if (size >= 16) {
    c = ClassesOf16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)));
    std::size_t at = 16;
    for (; at + 16 <= size; at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      c.Add(ClassesOf16(v), 0, 0xFFFF, static_cast<unsigned>(at));
    }
    if (at < size) {
      // The last 16 bytes; those before `at` are known.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
      c.Add(ClassesOf16(v), static_cast<unsigned>(16 - (size - at)), 0xFFFF,
            static_cast<unsigned>(at));
    }
    return c;
  }
  if (size >= 8) {
    // Two loads of 8 that overlap: the first 8 bytes, then the last 8.
    std::uint64_t head, last;
    std::memcpy(&head, data, 8);
    std::memcpy(&last, data + size - 8, 8);
    const ByteClasses part =
        ClassesOf16(_mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(head)));
    c.Add(part, 0, 0xFF, 0);
    c.Add(part, 8, 0xFF, static_cast<unsigned>(size - 8));
    return c;
  }
  if (size >= 4) {
    // Two loads of 4 that overlap, in the same way.
    std::uint32_t head, last;
    std::memcpy(&head, data, 4);
    std::memcpy(&last, data + size - 4, 4);
    const ByteClasses part =
        ClassesOf16(_mm_set_epi32(0, 0, static_cast<int>(last), static_cast<int>(head)));
    c.Add(part, 0, 0xF, 0);
    c.Add(part, 4, 0xF, static_cast<unsigned>(size - 4));
    return c;
  }
#endif
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (b == ' ' || b == '\t') c.blank |= bit;
    if (IsDigit(b)) c.digit |= bit;
    if (b == '.') c.point |= bit;
    if (b == '+' || b == '-') c.sign |= bit;
    if (IsLetter(b)) c.letter |= bit;
  }
  return c;
}

// The bits from `i` on (none from 64 on).
constexpr std::uint64_t From(std::size_t i) { return i >= 64 ? 0 : ~std::uint64_t{0} << i; }
// The lowest bit set, or 64.
constexpr std::size_t Lowest(std::uint64_t m) {
  return m == 0 ? 64 : static_cast<std::size_t>(std::countr_zero(m));
}

}  // namespace

void GcodeLineReader::EndWord() {
  CountWord();
  FoldWord();
}

inline void GcodeLineReader::CountWord() {
  const GcodeNumber& n = word_.number;
  GcodeLine& line = line_;
  if (line.words == 0) {
    const bool plain = !word_.lower && !n.negative && !n.plus && !n.point;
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
}

inline void GcodeLineReader::FoldWord() {
  const GcodeNumber& n = word_.number;
  GcodeLine& line = line_;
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
    case 'G':
      FoldG(line, n.Tenths());
      break;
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

std::size_t GcodeLineReader::ReadShortLine(const char* data, std::size_t size) {
  static_assert(kValuedG == kGLetter && kValuedM == kMLetter && kValuedN == kNLetter);
  const auto* const bytes = reinterpret_cast<const unsigned char*>(data);
  const ByteClasses c = ClassesOf(data, size);
  const std::uint64_t valid = From(0) & ~From(size);
  const std::uint64_t filled = ~c.blank & valid;
  const std::uint64_t number = c.digit | c.blank | c.point;
  std::size_t i = Lowest(filled);
  if (i >= size) return size;              // blank
  if ((c.letter >> i & 1) == 0) return 0;  // a mark, a comment or bad: read byte-wise
  state_ = State::kCode;
  const std::uint64_t numeric = c.digit | c.point;
  if (size < 64 && (valid & ~(number | c.sign | c.letter)) == 0 &&
      // No blank inside a word: what follows a blank is a blank or a letter.
      ((c.blank << 1) & valid & ~c.blank & ~c.letter) == 0 &&
      // A sign right after a letter; after a letter a sign or a number, after
      // a sign a number (a letter or sign at the end has nothing after it).
      (c.sign & ~(c.letter << 1)) == 0 && ((c.letter << 1) & ~(c.sign | numeric)) == 0 &&
      ((c.sign << 1) & ~numeric) == 0 &&
      // A point with a digit beside it: no number is a point alone.
      (c.point & ~((c.digit << 1) | (c.digit >> 1))) == 0) {
    // A line of words with no blank inside one ("G1 Y2", "G0Z3."): each
    // number is the run of digits and points after its letter and sign. The
    // only thing left to check is a second point in a number: a carry added
    // just after each point runs through the digits that follow it and stops
    // at the first byte that is none, which must not be a point.
    const bool one_point = ((c.digit + (c.point << 1)) & ~c.digit & c.point) == 0;
    if (one_point) {
      // What the letters stand for, from a table; then one by one, in order,
      // the G, M and N words whose values the needs ask for and, for the
      // marks of CountWord, the first two words.
      const std::uint64_t letters = c.letter;
      unsigned facts = 0;
      unsigned count = 0;
      std::uint64_t todo = 0;
      for (std::uint64_t rest = letters; rest != 0; rest &= rest - 1) {
        const std::size_t at = Lowest(rest);
        const unsigned f = kLetterFacts[bytes[at]];
        facts |= f;
        todo |= static_cast<std::uint64_t>((f & valued_) != 0) << at;
        ++count;
      }
      const bool axis = (facts & kAxisLetter) != 0;
      if (axis) line_.axis = true;
      if ((facts & kToolLetter) != 0) line_.tool_change = true;
      // Without the motion and compensation facts, a G word is read only
      // for G4, G10 and G92 beside an axis word.
      const bool g_words = needs_.motion || needs_.compensation || axis;
      // The marks of the first two words tell a line like a block's own,
      // which has one word or two.
      const bool marks = needs_.step_like && count <= 2;
      const std::uint64_t first_two =
          marks ? letters & ~((letters & (letters - 1)) & ((letters & (letters - 1)) - 1)) : 0;
      todo |= first_two;
      if (!marks && count == 1) {
        // A name line: a single O word of digits only.
        o_digits_only_ = (bytes[Lowest(letters)] | 0x20) == 'o' && c.sign == 0 && c.point == 0;
      }
      for (; todo != 0; todo &= todo - 1) {
        const std::size_t at = Lowest(todo);
        const unsigned char b = bytes[at];
        const auto letter = static_cast<char>(b & ~0x20);
        if (letter == 'G' && !g_words && (first_two >> at & 1) == 0) continue;
        if (letter == 'G' && (first_two >> at & 1) == 0 && (c.sign >> (at + 1) & 1) == 0) {
          // G and one or two digits ("G1", "G01", "G92"), the common word:
          // its value in tenths at once.
          const std::size_t k = Lowest(~numeric & From(at + 1));
          if (k <= at + 3 && (c.point & From(at + 1) & ~From(k)) == 0) {
            unsigned value = bytes[at + 1] - '0';
            if (k == at + 3) value = value * 10 + (bytes[at + 2] - '0');
            FoldG(line_, static_cast<std::int64_t>(value) * 10);
            continue;
          }
        }
        word_.letter = letter;
        word_.lower = (b & 0x20) != 0;
        GcodeNumber& n = word_.number;
        n = GcodeNumber();
        std::size_t j = at + 1;
        if ((c.sign >> j & 1) != 0) {
          n.negative = bytes[j] == '-';
          n.plus = !n.negative;
          ++j;
        }
        const std::size_t k = Lowest(~numeric & From(j));
        n.point = (c.point & From(j) & ~From(k)) != 0;
        std::uint64_t whole = 0;
        unsigned digits = 0;
        for (; j < k && bytes[j] != '.'; ++j) {
          whole = whole < kWholeCap / 10 ? whole * 10 + (bytes[j] - '0') : kWholeCap;
          ++digits;
        }
        n.whole = whole;
        n.digits = static_cast<std::uint8_t>(digits < 255 ? digits : 255);
        std::uint32_t fraction = 0;
        unsigned fraction_count = 0;
        bool rest = false;
        for (++j; j < k; ++j) {
          const unsigned char d = bytes[j];
          if (fraction_count < 9) {
            fraction = fraction * 10 + static_cast<std::uint32_t>(d - '0');
            ++fraction_count;
          } else if (d != '0') {
            rest = true;
          }
        }
        n.fraction = fraction;
        n.fraction_digits = static_cast<std::uint8_t>(fraction_count);
        n.fraction_rest = rest;
        if (marks && line_.words < 2) CountWord();
        FoldWord();
      }
      // The line's kind, as End gives it: readable words, no comment and no
      // block-delete mark.
      GcodeLine& line = line_;
      line.words = static_cast<std::uint16_t>(count);
      if (count == 1 && o_digits_only_) {
        line.kind = GcodeLineKind::kName;
      } else {
        line.kind = GcodeLineKind::kOrdinary;
        line.step_like = (count == 1 && step_mode_) || (count == 2 && step_dwell_);
      }
      return kReadWhole;
    }
  }
  for (;;) {
    // A word starts at i. Anything but a complete letter and number is left
    // to the byte-wise reading from the word's start.
    const std::size_t word = i;
    std::size_t j = Lowest(filled & From(i + 1));
    if (j >= size) return word;
    // Set field by field: a whole copy from a local would be read back in
    // wide loads from narrow stores, which stalls.
    GcodeNumber& n = word_.number;
    n = GcodeNumber();
    if ((c.sign >> j & 1) != 0) {
      n.negative = bytes[j] == '-';
      n.plus = !n.negative;
      j = Lowest(filled & From(j + 1));
      if (j >= size) return word;
    }
    if (((c.digit | c.point) >> j & 1) == 0) return word;
    std::size_t k = Lowest(~number & valid & From(j));
    if (k > size) k = size;
    const std::uint64_t run = From(j) & ~From(k);
    const std::uint64_t points = c.point & run;
    // Two points end the word at the second; no digit: ".", a point alone.
    if ((points & (points - 1)) != 0 || (c.digit & run) == 0) return word;
    n.point = points != 0;
    const unsigned char b = bytes[word];
    const auto letter = static_cast<char>(b & ~0x20);
    if (letter == 'G' || letter == 'M' || letter == 'N') {
      std::uint64_t whole = 0;
      unsigned count = 0;
      std::uint32_t fraction = 0;
      unsigned fraction_count = 0;
      bool rest = false;
      bool after_point = false;
      for (std::size_t at = j; at < k; ++at) {
        const unsigned char d = bytes[at];
        if (d == '.') {
          after_point = true;
        } else if (IsDigit(d)) {
          if (!after_point) {
            whole = whole < kWholeCap / 10 ? whole * 10 + (d - '0') : kWholeCap;
            ++count;
          } else if (fraction_count < 9) {
            fraction = fraction * 10 + static_cast<std::uint32_t>(d - '0');
            ++fraction_count;
          } else if (d != '0') {
            rest = true;
          }
        }
      }
      n.whole = whole;
      n.digits = static_cast<std::uint8_t>(count < 255 ? count : 255);
      n.fraction = fraction;
      n.fraction_digits = static_cast<std::uint8_t>(fraction_count);
      n.fraction_rest = rest;
    }
    word_.letter = letter;
    word_.lower = (b & 0x20) != 0;
    EndWord();
    if (k >= size) return size;
    if ((c.letter >> k & 1) == 0) return k;  // a comment or bad, between words
    i = k;
  }
}

const GcodeLine& GcodeLineReader::Read(std::string_view line) {
  if (!open_ && !keep_words_ && line.size() <= 64) {
    Begin();
    const std::size_t at = ReadShortLine(line.data(), line.size());
    if (at == kReadWhole) {
      open_ = false;
      return line_;
    }
    if (at < line.size()) Feed(line.data() + at, line.size() - at);
    return End();
  }
  Feed(line);
  return End();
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

}  // namespace kvt7
