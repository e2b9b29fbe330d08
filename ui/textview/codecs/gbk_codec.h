// Lossless display of the working text's 8-bit bytes in the text box.
//
// The working text is code page 936 (GBK) bytes whose breaks are CR LF. The
// box shows Unicode. Decode() turns the bytes into the box's text and
// Encode() turns the box's text back into bytes, so that every byte of a line
// the user did not edit comes out exactly as it went in, valid GBK or not.
//
//   bytes -> text (Decode)
//     CR LF                          -> '\n' (a break of the box)
//     a valid GBK pair               -> its character, when that character
//                                       encodes back to the same pair
//     ASCII 0x01..0x7F but CR and LF -> the same character
//     any other byte (a lead byte whose pair is not valid, a CR or LF that is
//     not part of CR LF, 0x80, 0xFF, NUL) -> the escape U+F700 + byte
//
//   text -> bytes (Encode)
//     '\n', U+2029 and U+2028        -> CR LF
//     U+F701..U+F7FF                 -> the byte it stands for
//     ASCII 0x01..0x7F               -> the same byte
//     a character GBK holds          -> its pair
//     anything else (also NUL and U+F700, the escape of NUL)
//                                    -> '?', a visible stand-in byte
//
// A lead byte always takes the byte after it along, as in the break rule: an
// invalid pair becomes two escapes, so a CR or LF after a lead byte never
// turns into a break of the box.
//
// As a DisplayCodec it decodes a row character by character exactly as
// Decode() splits the same bytes (a row holds no CR LF; a lone CR or LF is an
// escape): a lead byte and the byte after it are one character of two bytes,
// or two escapes; a lead byte that ends the row is one escape. Since a pair's
// second byte cannot be decoded on its own, CharStart() of the second escape
// of an invalid pair is the pair's first byte. Encode() is the same function
// for both uses.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>

#include "ui/textview/codecs/display_codec.h"

namespace kvt7::ui {

class GbkCodec final : public DisplayCodec {
 public:
  // The one codec of the program; its tables are built on first use.
  static const GbkCodec& Instance();

  QString Decode(std::string_view bytes) const;
  std::string Encode(QStringView text) const override;

  // `max` must be at least 2: an invalid pair gives two escapes at once.
  std::size_t Decode(const unsigned char* p, const unsigned char* end, DecodedChar* out,
                     std::size_t max) const override;
  // The pairs are counted from the last byte before `p` that is not a lead
  // byte 0x81..0xFE: `p` is a second byte when an odd number of lead bytes
  // stands directly before it.
  const unsigned char* CharStart(const unsigned char* row_begin,
                                 const unsigned char* p) const override;
  QString Name() const override;

 private:
  GbkCodec();
  // Character of each pair (lead - 0x81) * 256 + trail, 0 where the pair is
  // not valid; the pair of each UTF-16 code unit, 0 where GBK has none.
  std::u16string pair_to_char_;
  std::u16string char_to_pair_;
};

}  // namespace kvt7::ui
