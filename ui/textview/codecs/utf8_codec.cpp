#include "ui/textview/codecs/utf8_codec.h"

#include "core/text/utf8.h"

namespace kvt7::ui {

namespace {

// A character the box may show for a sequence: one that encodes back to the
// same bytes.
constexpr bool IsShown(char32_t code) {
  return code != 0x2028 && code != 0x2029 && !(code >= kEscapeBase && code <= kEscapeBase + 0xFF);
}

// Bytes of the character that starts at `p` (p < end), or 0 when `p` is an
// escape. Sets `code` to the character.
int CharacterAt(const unsigned char* p, const unsigned char* end, char32_t& code) {
  const unsigned char c = *p;
  if (c < 0x80) {
    code = c;
    return c == '\r' || c == '\n' || c == '\0' ? 0 : 1;
  }
  const int length = Utf8SequenceAt(p, end);
  if (length < 2) return 0;
  code = Utf8CodePoint(p, length);
  return IsShown(code) ? length : 0;
}

void AppendUtf8(std::string& bytes, char32_t code) {
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | (code >> 6));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code >> 12));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code >> 18));
    bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The nearest byte at or before `p`, not before `row_begin`, that is not a
// continuation byte and that a sequence of at most four bytes reaching `p`
// could start at; `p` when there is none.
const unsigned char* SequenceCandidate(const unsigned char* row_begin, const unsigned char* p) {
  const unsigned char* q = p;
  while (q > row_begin && p - q < 3 && IsUtf8Continuation(*q)) --q;
  return IsUtf8Continuation(*q) ? p : q;
}

}  // namespace

const Utf8Codec& Utf8Codec::Instance() {
  static const Utf8Codec codec;
  return codec;
}

std::size_t Utf8Codec::Decode(const unsigned char* p, const unsigned char* end, DecodedChar* out,
                              std::size_t max) const {
  std::size_t count = 0;
  while (p < end && count < max) {
    char32_t code = 0;
    const int length = CharacterAt(p, end, code);
    if (length == 0) {
      out[count++] = DecodedChar{*p, 1, true};
      ++p;
    } else {
      out[count++] = DecodedChar{code, static_cast<std::uint8_t>(length), false};
      p += length;
    }
  }
  return count;
}

const unsigned char* Utf8Codec::CharStart(const unsigned char* row_begin,
                                          const unsigned char* p) const {
  if (!IsUtf8Continuation(*p)) return p;
  const unsigned char* const q = SequenceCandidate(row_begin, p);
  if (q == p) return p;
  // A well-formed beginning that needs bytes after p: taken as a character.
  if (Utf8SequenceAt(q, p + 1) < 0) return q;
  char32_t code = 0;
  const int length = CharacterAt(q, p + 1, code);
  return length > 0 && q + length > p ? q : p;
}

const unsigned char* Utf8Codec::CharStart(const unsigned char* row_begin, const unsigned char* p,
                                          const unsigned char* row_end) const {
  if (!IsUtf8Continuation(*p)) return p;
  const unsigned char* const q = SequenceCandidate(row_begin, p);
  if (q == p) return p;
  char32_t code = 0;
  const int length = CharacterAt(q, row_end, code);
  return length > 0 && q + length > p ? q : p;
}

std::string Utf8Codec::Encode(QStringView text) const {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  while (p < end) {
    const char16_t unit = *p++;
    if (unit == u'\n' || unit == 0x2028 || unit == 0x2029) {
      bytes += "\r\n";
    } else if (unit == u'\0' || unit == kEscapeBase) {
      bytes += '?';
    } else if (unit > kEscapeBase && unit <= kEscapeBase + 0xFF) {
      bytes += static_cast<char>(unit - kEscapeBase);
    } else if (QChar::isHighSurrogate(unit) && p < end && QChar::isLowSurrogate(*p)) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(unit, *p++));
    } else if (QChar::isSurrogate(unit)) {
      bytes += '?';
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

QString Utf8Codec::Name() const { return QStringLiteral("UTF-8"); }

}  // namespace kvt7::ui
