// Bytes of the working text as Unicode text and back, for everything the box
// hands out or takes in as a QString: its plain text, copied and pasted or
// dropped text, what an input method or an assistive tool reads, typed text.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "ui/textview/codecs/display_codec.h"

namespace kvt7::ui {

// How an escaped byte appears in decoded text.
enum class EscapeAs {
  kPrivateUse,   // kEscapeBase + byte: encodes back to the byte
  kReplacement,  // U+FFFD: for readers that only show text
};

// The characters of one row's bytes (which hold no CR LF), each with the
// bytes it takes.
std::vector<DecodedChar> DecodeRow(const DisplayCodec& codec, std::string_view row);

// The characters of `bytes`, each CR LF a '\n'; the bytes between two CR LF
// are decoded as one row.
QString DecodeText(const DisplayCodec& codec, std::string_view bytes, EscapeAs escapes);

// The bytes for text the user typed, pasted, dropped or set: CR LF, a lone CR
// and a lone LF each become CR LF, and the result holds no NUL byte.
std::string EncodeTyped(const DisplayCodec& codec, const QString& text);

// `bytes` with every NUL byte replaced by '?': the working text takes no NUL
// from the user.
std::string WithoutNul(std::string bytes);

}  // namespace kvt7::ui
