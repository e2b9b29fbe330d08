#include "ui/textview/row_regex.h"

#include <algorithm>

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
  return row_.isValid();
}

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
    if (!visit(Span{first, OffsetOf(codec, k, row.start + stop)}, match)) return false;
  }
  return true;
}

bool RowRegex::ForEach(const TextStore& store, const DisplayCodec& codec, std::size_t first,
                       std::size_t last, std::size_t from, const Visit& visit) const {
  last = std::min(last, store.RowCount());
  std::size_t row = first;
  while (row < last) {
    std::size_t end_row = row + 1;
    const std::size_t limit = store.RowStart(row) + kJoinedBytes;
    while (end_row < last && store.RowEnd(end_row) <= limit) ++end_row;
    Decode(store, codec, row, end_row);
    row = end_row;
    if (!joined_) {
      for (std::size_t k = 0; k < rows_.size(); ++k) {
        if (!MatchRow(codec, k, 0, from, visit)) return false;
      }
      continue;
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
      if (!visit(Span{start, OffsetOf(codec, k, end)}, match)) return false;
    }
  }
  return true;
}

QString RowRegex::Expand(const QString& replacement, const QRegularExpressionMatch& match) {
  QString out;
  out.reserve(replacement.size());
  const qsizetype n = replacement.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = replacement[i];
    if ((c == u'\\' || c == u'$') && i + 1 < n) {
      const QChar next = replacement[i + 1];
      if (next.isDigit() && next.unicode() < 0x80) {
        out += match.captured(next.unicode() - u'0');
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
