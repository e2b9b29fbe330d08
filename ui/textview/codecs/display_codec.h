// How the text box turns a row's bytes into characters on the screen and
// typed text back into bytes, for one encoding of the working text.
//
// Decoding is lossless and always made from a row's start: every byte belongs
// to exactly one character, either a character of the encoding or an escape
// that stands for one byte the encoding cannot read (drawn by the box as a
// small box with its hex value). Typed or pasted text is encoded back; what
// the encoding lacks becomes '?'.
//
// An escape is the character kEscapeBase + byte (U+F700..U+F7FF, private use)
// wherever the box hands its text out as Unicode (copied text, toPlainText),
// so that pasting it back gives the same bytes. U+F700 stands for NUL, which
// typed text never brings into the working text: it encodes to '?'.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvt7::ui {

// The first of the 256 private-use characters that stand for escaped bytes.
inline constexpr char16_t kEscapeBase = 0xF700;

// One character of a row.
struct DecodedChar {
  char32_t code = 0;        // the character, or the byte when `escape` is set
  std::uint8_t length = 1;  // bytes it takes in the row
  bool escape = false;      // a byte the encoding cannot read
  // The second of two escapes that one step of decoding made (a GBK lead
  // byte and a byte that does not pair with it): the caret may stand before
  // it, but decoding cannot start there.
  bool joined = false;
};

class DisplayCodec {
 public:
  virtual ~DisplayCodec() = default;

  // Decodes the characters that start in [p, end) into `out`, at most `max`
  // of them, and returns how many. `end` is the row's end: no character
  // reaches past it. A character that starts before `end` but would need
  // bytes past it is decoded as escapes.
  virtual std::size_t Decode(const unsigned char* p, const unsigned char* end, DecodedChar* out,
                             std::size_t max) const = 0;

  // The start of the character that holds byte `p`, for a row that starts at
  // `row_begin` (row_begin <= p); decoding from the row's start and from the
  // returned place gives the same characters from there on.
  virtual const unsigned char* CharStart(const unsigned char* row_begin,
                                         const unsigned char* p) const = 0;

  // Bytes for text the user typed or pasted: '\n', U+2028 and U+2029 become
  // CR LF, an escape becomes its byte, what the encoding lacks becomes '?'.
  // The result never holds a NUL byte: NUL and the escape of NUL (U+F700)
  // become '?'.
  virtual std::string Encode(QStringView text) const = 0;

  // The name shown to the user ("GBK", "UTF-8").
  virtual QString Name() const = 0;
};

}  // namespace kvt7::ui
