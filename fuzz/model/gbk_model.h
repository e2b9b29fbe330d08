// A deliberately plain model of the text box's display codec, written from
// its wording, for the differential fuzz target. It shares no code with the
// program's codec: it asks the system's code page 936 converter (glibc's
// iconv, CP936) about each pair and each character as the wording does.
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

#include <iconv.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7::model {

class GbkModel {
 public:
  GbkModel() : decode_(0x100 * 0x100, 0), encode_(0x10000, std::nullopt) {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0; trail <= 0xFF; ++trail) {
        const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
        const std::string text = Convert(ToUtf16(), pair);
        if (text.size() != 2) continue;
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(text[0]) |
                                                static_cast<unsigned char>(text[1]) << 8);
        if (unit == 0xFFFD) continue;
        if (Convert(ToCp936(), text) == pair) decode_[lead * 0x100 + trail] = unit;
      }
    }
    for (unsigned unit = 0x80; unit <= 0xFFFF; ++unit) {
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      const std::string text{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
      const std::string bytes = Convert(ToCp936(), text);
      if (bytes.size() != 2) continue;
      if (Convert(ToUtf16(), bytes) == text) encode_[unit] = bytes;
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
  static iconv_t ToUtf16() {
    static const iconv_t cd = Open("UTF-16LE", "CP936");
    return cd;
  }
  static iconv_t ToCp936() {
    static const iconv_t cd = Open("CP936", "UTF-16LE");
    return cd;
  }
  static iconv_t Open(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "gbk model: this system's iconv cannot convert %s to %s\n", from, to);
      std::abort();
    }
    return cd;
  }
  // The whole of `in` converted, or "" when iconv takes any of it for invalid.
  static std::string Convert(iconv_t cd, std::string in) {
    char out[16];
    char* inp = in.data();
    char* outp = out;
    std::size_t inleft = in.size(), outleft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1)) return {};
    if (inleft != 0) return {};
    return std::string(out, sizeof out - outleft);
  }

  std::vector<char16_t> decode_;                    // by lead * 256 + trail, 0 when not valid
  std::vector<std::optional<std::string>> encode_;  // by code unit
};

}  // namespace kvt7::model
