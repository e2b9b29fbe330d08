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
//     U+F700..U+F7FF                 -> the byte it stands for
//     ASCII 0x01..0x7F               -> the same byte
//     a character GBK holds          -> its pair
//     anything else (also NUL)       -> '?', a visible stand-in byte
//
// A lead byte always takes the byte after it along, as in the break rule: an
// invalid pair becomes two escapes, so a CR or LF after a lead byte never
// turns into a break of the box.
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace kvt7::ui {

class GbkCodec {
 public:
  static constexpr char16_t kEscapeBase = 0xF700;

  // The one codec of the program; its tables are built on first use.
  static const GbkCodec& Instance();

  QString Decode(std::string_view bytes) const;
  std::string Encode(QStringView text) const;

 private:
  GbkCodec();
  // Character of each pair (lead - 0x81) * 256 + trail, 0 where the pair is
  // not valid; the pair of each UTF-16 code unit, 0 where GBK has none.
  std::u16string pair_to_char_;
  std::u16string char_to_pair_;
};

}  // namespace kvt7::ui
