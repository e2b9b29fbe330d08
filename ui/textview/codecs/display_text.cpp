/*
 * Converts between the working text's bytes and Unicode strings, leaving single characters to the
 * codec. Decoding cuts the bytes at CR LF and gives the codec one row at a time; encoding settles
 * the line breaks before the codec sees the text.
 */
#include "ui/textview/codecs/display_text.h"

#include <algorithm>

namespace kvt7::ui {

std::vector<DecodedChar> DecodeRow(const DisplayCodec& codec, std::string_view row) {
  // A character takes at least one byte, so one slot per byte is enough; the resize drops the
  // unused ones.
  std::vector<DecodedChar> chars(row.size());
  const auto* p = reinterpret_cast<const unsigned char*>(row.data());
  chars.resize(codec.Decode(p, p + row.size(), chars.data(), chars.size()));
  return chars;
}

QString DecodeText(const DisplayCodec& codec, std::string_view bytes, EscapeAs escapes) {
  QString text;
  std::size_t row = 0;
  while (true) {
    const std::size_t end = std::min(bytes.find("\r\n", row), bytes.size());
    for (const DecodedChar& c : DecodeRow(codec, bytes.substr(row, end - row))) {
      char32_t code = c.code;
      if (c.escape) code = escapes == EscapeAs::kPrivateUse ? kEscapeBase + c.code : U'\uFFFD';
      text += QString::fromUcs4(&code, 1);
    }
    if (end == bytes.size()) break;
    text += QLatin1Char('\n');
    row = end + 2;
  }
  return text;
}

std::string EncodeTyped(const DisplayCodec& codec, const QString& text) {
  QString breaks = text;
  // CR LF goes first: replacing lone CRs first would make two breaks of it.
  breaks.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  breaks.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return WithoutNul(codec.Encode(breaks));
}

std::string WithoutNul(std::string bytes) {
  std::replace(bytes.begin(), bytes.end(), '\0', '?');
  return bytes;
}

}  // namespace kvt7::ui
