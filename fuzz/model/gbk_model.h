// A deliberately plain model of the text box's display codec, written from
// its wording, for the differential fuzz target. It shares no code with the
// program's codec: it asks Qt's own GBK converter about each pair and each
// character as the wording does.
//
//   bytes -> text
//     CR LF                          -> '\n'
//     a lead byte 0x81..0xFE and the byte after it, when GBK decodes the two
//     to one character that GBK encodes back to the same two bytes
//                                    -> that character
//     a lead byte and the byte after it otherwise -> two escapes
//     ASCII 0x01..0x7F but CR and LF -> the same character
//     any other byte                 -> the escape U+F700 + byte
//
//   text -> bytes
//     '\n', U+2028, U+2029           -> CR LF
//     U+F701..U+F7FF                 -> the byte it stands for
//     ASCII 0x01..0x7F               -> the same byte
//     a character GBK holds          -> its two bytes
//     anything else (NUL, U+F700), a surrogate pair counting as one character
//                                    -> '?'
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7::model {

class GbkModel {
 public:
  GbkModel() : decode_(0x100 * 0x100, 0), encode_(0x10000, std::nullopt) {
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!decoder.isValid() || !encoder.isValid()) qFatal("no GBK converter in this Qt");
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0; trail <= 0xFF; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        decoder.resetState();
        const QString text = decoder.decode(QByteArrayView(pair, 2));
        if (text.size() != 1 || text[0] == QChar::ReplacementCharacter) continue;
        encoder.resetState();
        const QByteArray back = encoder.encode(text);
        if (back == QByteArrayView(pair, 2)) decode_[lead * 0x100 + trail] = text[0].unicode();
      }
    }
    for (int unit = 0x80; unit <= 0xFFFF; ++unit) {
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      const QString text(QChar(static_cast<char16_t>(unit)));
      encoder.resetState();
      const QByteArray bytes = encoder.encode(text);
      if (bytes.size() != 2) continue;
      decoder.resetState();
      if (decoder.decode(bytes) == text) {
        encode_[static_cast<std::size_t>(unit)] = std::string(bytes.constData(), 2);
      }
    }
  }

  static constexpr char16_t Escape(unsigned char byte) {
    return static_cast<char16_t>(0xF700 + byte);
  }

  std::u16string Decode(std::string_view bytes) const {
    std::u16string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      const bool has_next = i + 1 < bytes.size();
      const auto next = static_cast<unsigned char>(has_next ? bytes[i + 1] : '\0');
      if (byte == '\r' && has_next && next == '\n') {
        text += u'\n';
        i += 2;
      } else if (byte >= 0x81 && byte <= 0xFE && has_next) {
        const char16_t character = decode_[byte * 0x100u + next];
        if (character != 0) {
          text += character;
        } else {
          text += Escape(byte);
          text += Escape(next);
        }
        i += 2;
      } else if (byte >= 0x01 && byte <= 0x7F && byte != '\r' && byte != '\n') {
        text += static_cast<char16_t>(byte);
        i += 1;
      } else {
        text += Escape(byte);
        i += 1;
      }
    }
    return text;
  }

  std::string Encode(std::u16string_view text) const {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t unit = text[i];
      if (unit == u'\n' || unit == 0x2028 || unit == 0x2029) {
        bytes += "\r\n";
      } else if (unit >= 0xF701 && unit <= 0xF7FF) {
        bytes += static_cast<char>(unit - 0xF700);
      } else if (unit >= 0x01 && unit <= 0x7F) {
        bytes += static_cast<char>(unit);
      } else if (unit >= 0x80 && encode_[unit]) {
        bytes += *encode_[unit];
      } else {
        const bool surrogate_pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                                    text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (surrogate_pair) ++i;
        bytes += '?';
      }
    }
    return bytes;
  }

 private:
  std::vector<char16_t> decode_;                    // by lead * 256 + trail, 0 when not valid
  std::vector<std::optional<std::string>> encode_;  // by code unit
};

}  // namespace kvt7::model
