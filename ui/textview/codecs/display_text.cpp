#include "ui/textview/codecs/display_text.h"

#include <algorithm>
#include <vector>

namespace kvt7::ui {

namespace {

void AppendRow(const DisplayCodec& codec, const unsigned char* p, const unsigned char* end,
               EscapeAs escapes, std::vector<DecodedChar>& chars, QString& text) {
  chars.resize(static_cast<std::size_t>(end - p));
  const std::size_t n = codec.Decode(p, end, chars.data(), chars.size());
  for (std::size_t i = 0; i < n; ++i) {
    const DecodedChar& c = chars[i];
    char32_t code = c.code;
    if (c.escape) code = escapes == EscapeAs::kPrivateUse ? kEscapeBase + c.code : U'\uFFFD';
    text += QString::fromUcs4(&code, 1);
  }
}

}  // namespace

QString DecodeText(const DisplayCodec& codec, std::string_view bytes, EscapeAs escapes) {
  QString text;
  std::vector<DecodedChar> chars;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  for (const unsigned char* row = p;;) {
    const unsigned char* row_end = row;
    while (row_end + 1 < end && !(row_end[0] == '\r' && row_end[1] == '\n')) ++row_end;
    if (row_end + 1 >= end) row_end = end;
    AppendRow(codec, row, row_end, escapes, chars, text);
    if (row_end == end) break;
    text += QLatin1Char('\n');
    row = row_end + 2;
  }
  return text;
}

std::string EncodeTyped(const DisplayCodec& codec, const QString& text) {
  QString breaks = text;
  breaks.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  breaks.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return WithoutNul(codec.Encode(breaks));
}

std::string WithoutNul(std::string bytes) {
  std::replace(bytes.begin(), bytes.end(), '\0', '?');
  return bytes;
}

}  // namespace kvt7::ui
