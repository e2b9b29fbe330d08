// A deliberately plain model of UTF-8 as the load rule and the text box's
// UTF-8 display read it, for the differential fuzz targets. It shares no code
// with the program: a sequence is decoded by its bit pattern and then checked
// against the definition (shortest form, no surrogates, at most U+10FFFF).
//
//   load rule: UTF-8 when the bytes start with EF BB BF, or when every byte
//   belongs to a well-formed sequence and one sequence has two or more bytes
//
//   row -> characters
//     0x01..0x7F but CR and LF -> the same character, one byte
//     a well-formed sequence of 2..4 bytes inside the row, except U+2028,
//     U+2029 and U+F700..U+F7FF -> its character
//     any other byte -> an escape of that one byte
//
//   text -> bytes
//     '\n', U+2028, U+2029 -> CR LF; NUL and U+F700 -> '?';
//     U+F701..U+F7FF -> the byte it stands for; a surrogate pair -> its
//     character's UTF-8; a lone surrogate -> '?'; anything else -> its UTF-8
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7::model {

struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;  // 0: no well-formed sequence starts here
  bool escape = false;
};

inline Utf8Char Utf8SequenceAt(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned first = byte(i);
  std::size_t length;
  char32_t code, smallest;
  if (first < 0x80) return {first, 1};
  if ((first & 0xE0) == 0xC0) {
    length = 2, code = first & 0x1F, smallest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, code = first & 0x0F, smallest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, code = first & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (i + length > bytes.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

inline bool LoadsAsUtf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return true;
  bool multibyte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = Utf8SequenceAt(bytes, i);
    if (c.length == 0) return false;
    if (c.length > 1) multibyte = true;
    i += c.length;
  }
  return multibyte;
}

inline std::vector<Utf8Char> DecodeUtf8Row(std::string_view row) {
  std::vector<Utf8Char> chars;
  for (std::size_t i = 0; i < row.size();) {
    const auto first = static_cast<unsigned char>(row[i]);
    Utf8Char c = Utf8SequenceAt(row, i);
    const bool shown = first < 0x80 ? first != '\r' && first != '\n' && first != '\0'
                                    : c.length >= 2 && c.code != 0x2028 && c.code != 0x2029 &&
                                          !(c.code >= 0xF700 && c.code <= 0xF7FF);
    if (!shown) c = {first, 1, true};
    chars.push_back(c);
    i += c.length;
  }
  return chars;
}

inline void AppendUtf8(std::string& bytes, char32_t code) {
  const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  static const unsigned kMarker[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  std::string out(length, '\0');
  for (std::size_t k = length - 1; k > 0; --k) {
    out[k] = static_cast<char>(0x80 | (code & 0x3F));
    code >>= 6;
  }
  out[0] = static_cast<char>(kMarker[length] | code);
  bytes += out;
}

inline std::string EncodeUtf8(std::u16string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (unit == u'\n' || unit == 0x2028 || unit == 0x2029) {
      bytes += "\r\n";
    } else if (unit == 0 || unit == 0xF700) {
      bytes += '?';
    } else if (unit > 0xF700 && unit <= 0xF7FF) {
      bytes += static_cast<char>(unit - 0xF700);
    } else if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(bytes, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      bytes += '?';
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

}  // namespace kvt7::model
