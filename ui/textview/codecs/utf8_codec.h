// Lossless display of a UTF-8 working text in the text box.
//
//   bytes -> characters (Decode, always from a row's start)
//     ASCII 0x01..0x7F but CR and LF    -> the same character
//     a well-formed UTF-8 sequence of two to four bytes (core/text/utf8.h) that
//     ends within the row                -> its character, except U+2028,
//                                          U+2029 and U+F700..U+F7FF, which
//                                          would not encode back to their bytes
//     any other byte (NUL, CR, LF, a byte of a sequence that is not
//     well-formed or that the row's end cuts short, a byte of one of the
//     characters just named)            -> the escape U+F700 + byte, one byte
//
//   text -> bytes (Encode)
//     '\n', U+2028 and U+2029            -> CR LF
//     U+F701..U+F7FF                     -> the byte it stands for
//     a surrogate pair                   -> the four bytes of its character
//     NUL, U+F700, a lone surrogate      -> '?'
//     any other character                -> its UTF-8 bytes
//
// A byte that starts a well-formed sequence never lies inside another one, so
// the characters can be found from any byte: the start of the character that
// holds a byte is the byte itself, or the nearest byte before it that is not
// a continuation byte (0x80..0xBF) when the sequence from there covers it.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>

#include "ui/textview/codecs/display_codec.h"

namespace kvt7::ui {

class Utf8Codec final : public DisplayCodec {
 public:
  static const Utf8Codec& Instance();

  std::size_t Decode(const unsigned char* p, const unsigned char* end, DecodedChar* out,
                     std::size_t max) const override;

  // Reads only [row_begin, p]: it cannot see whether the row ends, or a
  // byte that is not a continuation byte follows, before a sequence is
  // complete. Where the bytes from the nearest non-continuation byte up to
  // `p` are the well-formed beginning of a sequence, it returns that byte,
  // even when the sequence turns out cut short and its bytes are escapes;
  // decoding from there still gives the row's characters. The overload with
  // the row's end is exact.
  const unsigned char* CharStart(const unsigned char* row_begin,
                                 const unsigned char* p) const override;
  // The first byte of the character that holds `p` (row_begin <= p < row_end)
  // when the row is decoded from its start.
  const unsigned char* CharStart(const unsigned char* row_begin, const unsigned char* p,
                                 const unsigned char* row_end) const;

  std::string Encode(QStringView text) const override;
  QString Name() const override;

 private:
  Utf8Codec() = default;
};

}  // namespace kvt7::ui
