#include "ui/textview/row_regex.h"

#include <algorithm>
#include <cstring>

#if KVT7_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kvt7::ui {

namespace {

// Rows are decoded and matched about this many bytes at a time (a longer row
// on its own).
constexpr std::size_t kJoinedBytes = std::size_t{256} << 10;
// Characters decoded in one step of a long row.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// Whether the pattern may use something that sees past a row's end or
// behaves otherwise at a '\n' than at the end of the text. Errs on the side
// of yes: "\\A" or "[(?]" are taken for such things too.
bool NeedsRows(const QString& pattern) {
  const qsizetype n = pattern.size();
  for (qsizetype i = 0; i + 1 < n; ++i) {
    const char16_t c = pattern[i].unicode();
    const char16_t next = pattern[i + 1].unicode();
    if (c == u'(' && next == u'*') return true;  // a verb or a setting
    if (c == u'(' && next == u'?' && (i + 2 >= n || pattern[i + 2] != u':')) return true;
    if ((c == u'*' || c == u'+' || c == u'?' || c == u'}') && next == u'+') return true;
    if (c == u'\\' &&
        (next == u'A' || next == u'z' || next == u'Z' || next == u'G' || next == u'K')) {
      return true;
    }
  }
  return false;
}

// Decodes a step of at most kPiece characters of [p, end) into `out`, and
// the number of them that may be taken: a step that filled `out` gives back
// its last character (and the one before it when the last is the second of
// two escapes made together), so that the next step starts where decoding
// may start.
std::size_t DecodePiece(const DisplayCodec& codec, const unsigned char* p, const unsigned char* end,
                        std::vector<DecodedChar>& out) {
  if (out.size() < kPiece) out.resize(kPiece);
  std::size_t n = codec.Decode(p, end, out.data(), kPiece);
  if (n == kPiece) {
    --n;
    if (out[n].joined) --n;
  }
  return n;
}

constexpr QRegularExpression::MatchOptions kValidText =
    QRegularExpression::DontCheckSubjectStringMatchOption;

// Where to look on after an empty match at `at`: the next character, never
// between the two halves of a pair of surrogates.
qsizetype After(const QString& text, qsizetype at) {
  return at + 1 < text.size() && text[at].isHighSurrogate() ? at + 2 : at + 1;
}

int Units(const DecodedChar& c) { return !c.escape && c.code >= 0x10000 ? 2 : 1; }

}  // namespace

void RowRegex::Decode(const TextStore& store, const DisplayCodec& codec, std::size_t first,
                      std::size_t last) const {
  const std::size_t begin = store.RowStart(first);
  const std::size_t end = store.RowEnd(last - 1);
  bytes_.clear();
  store.CopyTo(begin, end - begin, bytes_);
  rows_.clear();
  walk_ = {};
  // A character takes at least as many bytes as UTF-16 positions, and a
  // '\n' stands for two.
  text_.resize(static_cast<qsizetype>(bytes_.size()));
  char16_t* const out_begin = reinterpret_cast<char16_t*>(text_.data());
  char16_t* out = out_begin;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
  for (std::size_t r = first; r < last; ++r) {
    Row row;
    row.bytes = store.RowStart(r);
    row.size = store.RowEnd(r) - row.bytes;
    row.start = out - out_begin;
    const unsigned char* p = data + (row.bytes - begin);
    const unsigned char* const row_end = p + row.size;
    while (p < row_end) {
      const std::size_t n = DecodePiece(codec, p, row_end, chars_);
      for (std::size_t i = 0; i < n; ++i) {
        const DecodedChar& c = chars_[i];
        char32_t code = c.escape ? char32_t{kEscapeBase} + c.code : c.code;
        // The engine is told that the text is valid UTF-16 (it would check
        // the whole joined text at every match otherwise): no codec gives a
        // surrogate, and none gets there.
        if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
        if (code < 0x10000) {
          *out++ = static_cast<char16_t>(code);
        } else {
          *out++ = QChar::highSurrogate(code);
          *out++ = QChar::lowSurrogate(code);
        }
        p += c.length;
      }
    }
    row.one_to_one = static_cast<std::size_t>((out - out_begin) - row.start) == row.size;
    rows_.push_back(row);
    if (r + 1 < last) *out++ = u'\n';
  }
  text_.resize(out - out_begin);
}

std::size_t RowRegex::OffsetOf(const DisplayCodec& codec, std::size_t k, qsizetype at) const {
  const Row& row = rows_[k];
  if (row.one_to_one) return row.bytes + static_cast<std::size_t>(at - row.start);
  if (walk_.row != k || at < walk_.at) {
    walk_ = {};
    walk_.row = k;
    walk_.at = row.start;
    walk_.offset = row.bytes;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data()) - rows_[0].bytes;
  const unsigned char* const row_end = data + row.bytes + row.size;
  while (walk_.at < at) {
    if (walk_.char_index == walk_.chars) {
      walk_.chars = DecodePiece(codec, data + walk_.offset, row_end, chars_);
      walk_.char_index = 0;
      if (walk_.chars == 0) break;  // the row's end
    }
    const DecodedChar& c = chars_[walk_.char_index];
    if (walk_.at + Units(c) > at) break;  // `at` inside a pair of surrogates
    walk_.at += Units(c);
    walk_.offset += c.length;
    ++walk_.char_index;
  }
  return walk_.offset;
}

bool RowRegex::MatchRow(const DisplayCodec& codec, std::size_t k, qsizetype at, std::size_t from,
                        const Visit& visit) const {
  const Row& row = rows_[k];
  const qsizetype end = k + 1 < rows_.size() ? rows_[k + 1].start - 1 : text_.size();
  const QString subject = QString::fromRawData(text_.constData() + row.start, end - row.start);
  qsizetype position = at;
  while (position <= subject.size()) {
    const QRegularExpressionMatch match =
        row_.match(subject, position, QRegularExpression::NormalMatch, kValidText);
    if (!match.hasMatch()) return true;
    const qsizetype begin = match.capturedStart();
    const qsizetype stop = match.capturedEnd();
    position = stop > begin ? stop : After(subject, stop);
    if (stop == begin) continue;  // an empty match finds nothing
    const std::size_t first = OffsetOf(codec, k, row.start + begin);
    if (first < from) continue;
    if (!visit(Span{first, OffsetOf(codec, k, row.start + stop)}, Match(match))) return false;
  }
  return true;
}

bool RowRegex::ForEach(const TextStore& store, const DisplayCodec& codec, std::size_t first,
                       std::size_t last, std::size_t from, const Visit& visit) const {
  last = std::min(last, store.RowCount());
  std::size_t row = first;
  while (row < last) {
    // The rows within kJoinedBytes of the first, at least one.
    const std::size_t limit = store.RowStart(row) + kJoinedBytes;
    const std::size_t end_row =
        limit >= store.size() ? last : std::min(std::max(store.RowOf(limit), row + 1), last);
    if (engine_ != nullptr) {
      last_given_ = 0;
      const Outcome outcome = ForEachBytes(store, codec, row, end_row, from, visit);
      if (outcome == Outcome::kStopped) return false;
      if (outcome == Outcome::kFailed &&
          !ForEachText(store, codec, row, end_row, std::max(from, last_given_), visit)) {
        return false;
      }
    } else if (!ForEachText(store, codec, row, end_row, from, visit)) {
      return false;
    }
    row = end_row;
  }
  return true;
}

std::size_t RowRegex::Count(const TextStore& store, const DisplayCodec& codec, std::size_t first,
                            std::size_t last, std::size_t mark, std::size_t& place) const {
  counted_ = 0;
  mark_ = mark;
  place_ = 0;
  // The 8-bit engine counts in Give; QRegularExpression's matches come here.
  const Visit count = [this](Span span, const Match&) {
    ++counted_;
    if (span.first == mark_) place_ = counted_;
    return true;
  };
  counting_ = true;
  ForEach(store, codec, first, last, 0, count);
  counting_ = false;
  place = place_;
  return counted_;
}

bool RowRegex::ForEachText(const TextStore& store, const DisplayCodec& codec, std::size_t first,
                           std::size_t last, std::size_t from, const Visit& visit) const {
  Decode(store, codec, first, last);
  if (!joined_) {
    for (std::size_t k = 0; k < rows_.size(); ++k) {
      if (!MatchRow(codec, k, 0, from, visit)) return false;
    }
    return true;
  }
  // The decoded rows as one text; `k` is the row of `position`.
  const qsizetype size = text_.size();
  qsizetype position = 0;
  std::size_t k = 0;
  while (position <= size) {
    const QRegularExpressionMatch match =
        joined_regex_.match(text_, position, QRegularExpression::NormalMatch, kValidText);
    if (!match.hasMatch()) break;
    const qsizetype begin = match.capturedStart();
    const qsizetype end = match.capturedEnd();
    while (k + 1 < rows_.size() && rows_[k + 1].start <= begin) ++k;
    const qsizetype row_end = k + 1 < rows_.size() ? rows_[k + 1].start - 1 : size;
    if (end > row_end) {
      // Over a break: the row on its own, from where this search began.
      if (!MatchRow(codec, k, std::max(position, rows_[k].start) - rows_[k].start, from, visit)) {
        return false;
      }
      if (k + 1 == rows_.size()) break;
      position = rows_[++k].start;
      continue;
    }
    position = end > begin ? end : After(text_, end);
    if (end == begin) continue;  // an empty match finds nothing
    const std::size_t start = OffsetOf(codec, k, begin);
    if (start < from) continue;
    if (!visit(Span{start, OffsetOf(codec, k, end)}, Match(match))) return false;
  }
  return true;
}

// --- the 8-bit engine

#if KVT7_HAVE_PCRE2

struct RowRegex::Engine {
  pcre2_code* row = nullptr;
  pcre2_code* joined = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
  bool jit = true;                       // both patterns compiled by the JIT
  const std::size_t* offsets = nullptr;  // of the last match
  std::uint32_t pairs = 0;

  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(stack);
    pcre2_code_free(row);
    pcre2_code_free(joined);
  }

  bool Compile(const QByteArray& pattern, std::uint32_t flags, pcre2_code*& code) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()),
                         static_cast<PCRE2_SIZE>(pattern.size()), flags, &error, &offset, nullptr);
    if (code == nullptr) return false;
    jit = jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    return true;
  }

  // The match data and, as QRegularExpression has, a JIT stack of 32 KiB
  // that may grow to 512 KiB.
  bool Prepare() {
    data = pcre2_match_data_create_from_pattern(row, nullptr);
    context = pcre2_match_context_create(nullptr);
    stack = pcre2_jit_stack_create(32 << 10, 512 << 10, nullptr);
    if (data == nullptr || context == nullptr || stack == nullptr) return false;
    pcre2_jit_stack_assign(context, nullptr, stack);
    offsets = pcre2_get_ovector_pointer(data);
    pairs = pcre2_get_ovector_count(data);
    return true;
  }

  // The number of pairs set, 0 for no match, below 0 for a failure.
  int Match(const pcre2_code* code, const char* subject, std::size_t size, std::size_t at) const {
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject);
    const int rc = jit ? pcre2_jit_match(code, text, size, at, 0, data, context)
                       : pcre2_match(code, text, size, at, PCRE2_NO_UTF_CHECK, data, context);
    return rc == PCRE2_ERROR_NOMATCH ? 0 : rc;
  }
};

bool RowRegex::HasByteEngine() { return true; }

#else

struct RowRegex::Engine {};

bool RowRegex::HasByteEngine() { return false; }

#endif

RowRegex::RowRegex() = default;
RowRegex::~RowRegex() = default;

bool RowRegex::SetPattern(const QString& pattern, bool match_case) {
  const QRegularExpression::PatternOptions options =
      match_case ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption;
  // A '\n' is the only line end, whatever the engine was built with.
  const QString text = QStringLiteral("(*LF)") + pattern;
  row_.setPattern(text);
  row_.setPatternOptions(options);
  joined_ = row_.isValid() && !NeedsRows(pattern);
  if (joined_) {
    joined_regex_.setPattern(text);
    joined_regex_.setPatternOptions(options | QRegularExpression::MultilineOption);
    joined_regex_.optimize();
  }
  row_.optimize();
  walk_ = {};
  engine_.reset();
#if KVT7_HAVE_PCRE2
  if (row_.isValid() && !pattern.contains(QStringLiteral("\\C"))) {
    auto engine = std::make_unique<Engine>();
    const QByteArray utf8 = pattern.toUtf8();
    const std::uint32_t flags = PCRE2_UTF | (match_case ? 0 : PCRE2_CASELESS);
    if (engine->Compile(QByteArrayLiteral("(*LF)") + utf8, flags, engine->row) &&
        (!joined_ || engine->Compile(QByteArrayLiteral("(*CRLF)") + utf8, flags | PCRE2_MULTILINE,
                                     engine->joined)) &&
        engine->Prepare()) {
      engine_ = std::move(engine);
    }
  }
#endif
  return row_.isValid();
}

QString RowRegex::Match::Captured(int n) const {
  if (qt_ != nullptr) return qt_->captured(n);
  if (n < 0 || static_cast<std::uint32_t>(n) >= pairs_) return {};
  const std::size_t begin = offsets_[2 * n];
  const std::size_t end = offsets_[2 * n + 1];
  if (begin == static_cast<std::size_t>(-1) || end < begin) return {};
  return QString::fromUtf8(subject_ + begin, static_cast<qsizetype>(end - begin));
}

#if KVT7_HAVE_PCRE2

namespace {

// Whether the byte at p of [begin, end) is not a character of its own in a
// row: not ASCII, NUL, a CR that does not start a CR LF pair or an LF that
// does not end one (a CR LF pair is a row break).
bool Special(const unsigned char* begin, const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  if (c >= 0x80 || c == 0) return true;
  if (c == '\r') return p + 1 == end || p[1] != '\n';
  if (c == '\n') return p == begin || p[-1] != '\r';
  return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KVT7_ROW_REGEX_AVX2 1
// The first special byte of [p, end), 32 bytes at a time, with the byte
// before and the one after, for a p after begin; or, when there is none,
// where the last 32 bytes or fewer start, with `found` false.
__attribute__((target("avx2"))) const unsigned char* NextSpecialAvx2(const unsigned char* p,
                                                                     const unsigned char* end,
                                                                     bool& found) {
  found = true;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  while (end - p > 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const auto high = static_cast<unsigned>(_mm256_movemask_epi8(here));
    const auto nul = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, zero)));
    const auto crs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, cr)));
    const auto lfs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, lf)));
    const auto lf_next = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(next, lf)));
    const auto cr_before =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(before, cr)));
    const unsigned special = high | nul | (crs & ~lf_next) | (lfs & ~cr_before);
    if (special != 0) return p + __builtin_ctz(special);
    p += 32;
  }
  found = false;
  return p;
}
#endif

// The first special byte of [p, end), or end.
const unsigned char* NextSpecial(const unsigned char* begin, const unsigned char* p,
                                 const unsigned char* end) {
#if defined(__SSE2__)
  if (p == begin && p < end) {
    if (Special(begin, p, end)) return p;
    ++p;
  }
#if KVT7_ROW_REGEX_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    bool found = false;
    p = NextSpecialAvx2(p, end, found);
    if (found) return p;
  }
#endif
  // Sixteen bytes at a time, with the byte before and the one after.
  const __m128i zero = _mm_setzero_si128();
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p > 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(here));
    const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, zero)));
    const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr)));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf)));
    const unsigned lf_next = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lf)));
    const unsigned cr_before = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(before, cr)));
    const unsigned special = high | nul | (crs & ~lf_next) | (lfs & ~cr_before);
    if (special != 0) return p + __builtin_ctz(special);
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (Special(begin, p, end)) return p;
  }
  return end;
}

// The UTF-8 of a decoded character (an escape as its private-use character).
char32_t CodeOf(const DecodedChar& c) {
  const char32_t code = c.escape ? char32_t{kEscapeBase} + c.code : c.code;
  return code >= 0xD800 && code <= 0xDFFF ? char32_t{0xFFFD} : code;
}

std::size_t Utf8Size(char32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

void PutUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Where to look on after an empty match at `at` of UTF-8: the next
// character.
std::size_t AfterUtf8(const char* text, std::size_t size, std::size_t at) {
  ++at;
  while (at < size && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// Whether the match [b, e) of `size` bytes of plain rows at `text` runs
// over a joint between rows: it starts on a joint's LF or holds a CR (an LF
// it holds follows a CR it holds).
bool OverJoint(const char* text, std::size_t size, std::size_t b, std::size_t e) {
  if (b < size && text[b] == '\n') return true;
  const std::size_t n = e - b;
#if defined(__SSE2__)
  if (n <= 16 && size - b >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + b));
    const auto crs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    return (crs & ((1u << n) - 1)) != 0;
  }
#else
  (void)size;
#endif
  return std::memchr(text + b, '\r', n) != nullptr;
}

}  // namespace

bool RowRegex::PlainAscii(const DisplayCodec& codec) const {
  if (plain_codec_ != &codec) {
    plain_codec_ = &codec;
    plain_ascii_ = true;
    DecodedChar c;
    for (unsigned b = 1; b < 0x80; ++b) {
      if (b == '\r' || b == '\n') continue;
      const auto byte = static_cast<unsigned char>(b);
      if (codec.Decode(&byte, &byte + 1, &c, 1) != 1 || c.escape || c.code != b || c.length != 1) {
        plain_ascii_ = false;
      }
    }
  }
  return plain_ascii_;
}

std::size_t RowRegex::DecodedOffset(const DisplayCodec& codec, std::size_t at) const {
  if (walk_.at < 0 || static_cast<std::size_t>(walk_.at) > at) {
    walk_ = {};
    walk_.offset = row_bytes_;
  }
  const unsigned char* const data = piece_data_ - piece_;
  const unsigned char* const row_end = data + row_bytes_ + row_size_;
  while (static_cast<std::size_t>(walk_.at) < at) {
    if (walk_.char_index == walk_.chars) {
      walk_.chars = DecodePiece(codec, data + walk_.offset, row_end, chars_);
      walk_.char_index = 0;
      if (walk_.chars == 0) break;  // the row's end
    }
    const DecodedChar& c = chars_[walk_.char_index];
    walk_.at += static_cast<qsizetype>(Utf8Size(CodeOf(c)));
    walk_.offset += c.length;
    ++walk_.char_index;
  }
  return walk_.offset;
}

RowRegex::Outcome RowRegex::Give(const DisplayCodec& codec, const char* subject, std::size_t from,
                                 const Visit& visit) const {
  const std::size_t* offsets = engine_->offsets;
  std::size_t start;
  std::size_t stop;
  if (subject == utf8_.data()) {
    start = DecodedOffset(codec, offsets[0]);
    stop = DecodedOffset(codec, offsets[1]);
  } else {
    const std::size_t base =
        piece_ +
        static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(subject) - piece_data_);
    start = base + offsets[0];
    stop = base + offsets[1];
  }
  last_given_ = start + 1;
  if (counting_) {
    ++counted_;
    if (start == mark_) place_ = counted_;
    return Outcome::kDone;
  }
  if (start < from) return Outcome::kDone;
  return visit(Span{start, stop}, Match(subject, offsets, engine_->pairs)) ? Outcome::kDone
                                                                           : Outcome::kStopped;
}

RowRegex::Outcome RowRegex::MatchRowBytes(const DisplayCodec& codec, const char* subject,
                                          std::size_t size, std::size_t at, std::size_t from,
                                          const Visit& visit) const {
  std::size_t position = at;
  while (position <= size) {
    const int rc = engine_->Match(engine_->row, subject, size, position);
    if (rc == 0) return Outcome::kDone;
    if (rc < 0) return Outcome::kFailed;
    const std::size_t b = engine_->offsets[0];
    const std::size_t e = engine_->offsets[1];
    position = e > b ? e : AfterUtf8(subject, size, e);
    if (e == b) continue;  // an empty match finds nothing
    if (Give(codec, subject, from, visit) == Outcome::kStopped) return Outcome::kStopped;
  }
  return Outcome::kDone;
}

RowRegex::Outcome RowRegex::MatchPlain(const DisplayCodec& codec, const char* subject,
                                       std::size_t size, std::size_t from,
                                       const Visit& visit) const {
  // A row of plain rows ends at the next CR: no row holds one.
  const auto row_end = [&](std::size_t at) {
    const void* cr = std::memchr(subject + at, '\r', size - at);
    return cr == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(cr) - subject);
  };
  if (!joined_) {
    for (std::size_t row = 0;;) {
      const std::size_t end = row_end(row);
      const Outcome outcome = MatchRowBytes(codec, subject + row, end - row, 0, from, visit);
      if (outcome != Outcome::kDone) return outcome;
      if (end == size) return Outcome::kDone;
      row = end + 2;
    }
  }
  std::size_t position = 0;
  while (position <= size) {
    const int rc = engine_->Match(engine_->joined, subject, size, position);
    if (rc == 0) break;
    if (rc < 0) return Outcome::kFailed;
    const std::size_t b = engine_->offsets[0];
    const std::size_t e = engine_->offsets[1];
    if (OverJoint(subject, size, b, e)) {
      // Over a joint: the row on its own, from where this search began. A
      // match that starts on the joint's LF belongs to the row before it.
      std::size_t row = subject[b] == '\n' ? b - 1 : b;
      while (row > 0 && subject[row - 1] != '\n') --row;
      const std::size_t end = row_end(row);
      const Outcome outcome = MatchRowBytes(codec, subject + row, end - row,
                                            std::max(position, row) - row, from, visit);
      if (outcome != Outcome::kDone) return outcome;
      if (end == size) break;
      position = end + 2;
      continue;
    }
    position = e > b ? e : e + 1;  // ASCII: a character is a byte
    if (e == b) continue;          // an empty match finds nothing
    if (Give(codec, subject, from, visit) == Outcome::kStopped) return Outcome::kStopped;
  }
  return Outcome::kDone;
}

RowRegex::Outcome RowRegex::ForEachBytes(const TextStore& store, const DisplayCodec& codec,
                                         std::size_t first, std::size_t last, std::size_t from,
                                         const Visit& visit) const {
  if (!PlainAscii(codec)) return Outcome::kFailed;
  // The rows' bytes where they lie, or copied when the gap is among them.
  piece_ = store.RowStart(first);
  const std::size_t end_offset = store.RowEnd(last - 1);
  const TextStore::Halves halves = store.InPlace();
  const std::size_t before = halves.before.size();
  const char* data;
  if (end_offset <= before) {
    data = halves.before.data() + piece_;
  } else if (piece_ >= before) {
    data = halves.after.data() + (piece_ - before);
  } else {
    bytes_.clear();
    store.CopyTo(piece_, end_offset - piece_, bytes_);
    data = bytes_.data();
  }
  piece_data_ = reinterpret_cast<const unsigned char*>(data);
  const unsigned char* const begin = piece_data_;
  const unsigned char* const end = begin + (end_offset - piece_);
  const auto* chars = reinterpret_cast<const char*>(begin);
  const unsigned char* p = begin;  // a row's start
  while (true) {
    const unsigned char* const special = NextSpecial(begin, p, end);
    // The row that holds it: from after the last CR LF before it to the
    // next. Every LF from p to there ends a CR LF.
    const unsigned char* row = special;
    while (row > p && row[-1] != '\n') --row;
    // The plain rows before it, joined as they lie.
    const unsigned char* const plain_end = special == end ? end : row - (row > p ? 2 : 0);
    if (plain_end > p) {
      const Outcome outcome = MatchPlain(codec, chars + (p - begin),
                                         static_cast<std::size_t>(plain_end - p), from, visit);
      if (outcome != Outcome::kDone) return outcome;
    }
    if (special == end) return Outcome::kDone;
    const unsigned char* row_end = special;
    while (true) {
      row_end = static_cast<const unsigned char*>(
          std::memchr(row_end, '\r', static_cast<std::size_t>(end - row_end)));
      if (row_end == nullptr) row_end = end;
      if (row_end == end || (row_end + 1 < end && row_end[1] == '\n')) break;
      ++row_end;
    }
    // The row decoded into UTF-8, on its own.
    utf8_.clear();
    for (const unsigned char* q = row; q < row_end;) {
      const std::size_t n = DecodePiece(codec, q, row_end, chars_);
      for (std::size_t i = 0; i < n; ++i) {
        PutUtf8(CodeOf(chars_[i]), utf8_);
        q += chars_[i].length;
      }
    }
    row_bytes_ = piece_ + static_cast<std::size_t>(row - begin);
    row_size_ = static_cast<std::size_t>(row_end - row);
    walk_ = {};
    walk_.at = -1;
    const Outcome outcome = MatchRowBytes(codec, utf8_.data(), utf8_.size(), 0, from, visit);
    if (outcome != Outcome::kDone) return outcome;
    if (row_end == end) return Outcome::kDone;
    p = row_end + 2;
  }
}

#else

RowRegex::Outcome RowRegex::ForEachBytes(const TextStore&, const DisplayCodec&, std::size_t,
                                         std::size_t, std::size_t, const Visit&) const {
  return Outcome::kFailed;
}

#endif

QString RowRegex::Expand(const QString& replacement, const Match& match) {
  QString out;
  out.reserve(replacement.size());
  const qsizetype n = replacement.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = replacement[i];
    if ((c == u'\\' || c == u'$') && i + 1 < n) {
      const QChar next = replacement[i + 1];
      if (next.isDigit() && next.unicode() < 0x80) {
        out += match.Captured(next.unicode() - u'0');
        ++i;
        continue;
      }
      if (next == c) {
        out += c;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

bool RowRegex::HasReferences(const QString& replacement) {
  return replacement.contains(u'\\') || replacement.contains(u'$');
}

}  // namespace kvt7::ui
