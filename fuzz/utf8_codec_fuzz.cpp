// Differential fuzz target: the text box's UTF-8 display codec against the
// plain model. The input is a row: its characters decoded a few at a time,
// the start of the character that holds each byte, and encoding the
// characters back; then the same bytes as UTF-16 text (pairs of bytes, low
// byte first) for the encoder.
#include <QChar>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/divergence.h"
#include "fuzz/model/utf8_model.h"
#include "ui/textview/codecs/utf8_codec.h"

namespace {

using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;
using kvt7::ui::DecodedChar;
using kvt7::ui::Utf8Codec;

// Characters as text for the divergence report: code, length, escape.
std::string Describe(char32_t code, std::size_t length, bool escape) {
  return (escape ? "esc " : "") + std::to_string(code) + "/" + std::to_string(length) + " ";
}

// True when `bytes` are the beginning of a well-formed sequence that needs
// more bytes: continuation bytes after them complete it.
bool CutShort(std::string_view bytes) {
  std::string longer(bytes);
  while (longer.size() < 4) {
    longer += '\x80';
    if (kvt7::model::Utf8SequenceAt(longer, 0).length == longer.size()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view row(reinterpret_cast<const char*>(data), size);
  const Utf8Codec& codec = Utf8Codec::Instance();
  const unsigned char* const begin = data;
  const unsigned char* const end = data + size;

  const std::vector<kvt7::model::Utf8Char> model = kvt7::model::DecodeUtf8Row(row);
  std::string model_chars;
  std::vector<std::size_t> starts, holder(size);
  std::size_t at = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    model_chars += Describe(model[i].code, model[i].length, model[i].escape);
    starts.push_back(at);
    for (std::size_t k = 0; k < model[i].length; ++k) holder[at + k] = i;
    at += model[i].length;
  }

  const std::size_t max = 1 + size % 5;
  std::vector<DecodedChar> out(max);
  std::string chars;
  QString text;
  for (const unsigned char* p = begin; p < end;) {
    const std::size_t n = codec.Decode(p, end, out.data(), max);
    ExpectTrue("Decode makes progress", row, n > 0 && n <= max);
    for (std::size_t i = 0; i < n; ++i) {
      const DecodedChar& c = out[i];
      chars += Describe(c.code, c.length, c.escape);
      if (c.escape) {
        text += QChar(static_cast<char16_t>(kvt7::ui::kEscapeBase + c.code));
      } else if (c.code > 0xFFFF) {
        text += QChar(QChar::highSurrogate(c.code));
        text += QChar(QChar::lowSurrogate(c.code));
      } else {
        text += QChar(static_cast<char16_t>(c.code));
      }
      p += c.length;
    }
  }
  ExpectSame("Decode", row, model_chars, chars);

  for (std::size_t p = 0; p < size; ++p) {
    const auto exact = static_cast<std::size_t>(codec.CharStart(begin, begin + p, end) - begin);
    ExpectTrue("CharStart with the row's end", row, exact == starts[holder[p]]);
    // Without the row's end: the same, or the first byte of a sequence cut
    // short whose escapes hold p.
    const auto start = static_cast<std::size_t>(codec.CharStart(begin, begin + p) - begin);
    ExpectTrue(
        "CharStart", row,
        start == exact || (start < p && model[holder[p]].escape && model[holder[start]].escape &&
                           CutShort(row.substr(start, p - start + 1))));
  }

  if (row.find('\0') == std::string_view::npos) {
    ExpectSame("Encode of Decode", row, row, codec.Encode(text));
  }

  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const QString typed(reinterpret_cast<const QChar*>(units.data()),
                      static_cast<qsizetype>(units.size()));
  ExpectSame("Encode", row, kvt7::model::EncodeUtf8(units), codec.Encode(typed));
  return 0;
}
