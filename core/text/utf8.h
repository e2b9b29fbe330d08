// The well-formed UTF-8 byte sequences: shortest form only, no surrogates,
// nothing above U+10FFFF.
//
//   00..7F
//   C2..DF 80..BF
//   E0     A0..BF 80..BF
//   E1..EC 80..BF 80..BF
//   ED     80..9F 80..BF
//   EE..EF 80..BF 80..BF
//   F0     90..BF 80..BF 80..BF
//   F1..F3 80..BF 80..BF 80..BF
//   F4     80..8F 80..BF 80..BF
#pragma once

#include <cstddef>

namespace kvt7 {

inline constexpr bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// What the bytes from `p` on (p < end) hold: the length (1..4) of a complete
// well-formed sequence; 0 when no well-formed sequence starts at `p`; or -n
// when the n bytes left before `end` are a well-formed beginning that `end`
// cuts short.
inline int Utf8SequenceAt(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0xC2) {
    return 0;  // a continuation byte, or C0/C1 (always overlong)
  } else if (lead < 0xE0) {
    length = 2;
  } else if (lead < 0xF0) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;  // overlong below U+0800
    else if (lead == 0xED)
      high = 0x9F;  // surrogates
  } else if (lead < 0xF5) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;  // overlong below U+10000
    else if (lead == 0xF4)
      high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  const std::ptrdiff_t left = end - p;
  if (left < 2) return -1;
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if (left <= i) return -i;
    if (!IsUtf8Continuation(p[i])) return 0;
  }
  return length;
}

// The code point of a complete well-formed sequence of `length` bytes.
inline char32_t Utf8CodePoint(const unsigned char* p, int length) {
  switch (length) {
    case 1:
      return p[0];
    case 2:
      return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    case 3:
      return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    default:
      return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
             (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
  }
}

}  // namespace kvt7
