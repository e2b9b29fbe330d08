// What the text box puts on the clipboard (and the X selection, and a drag)
// and what it takes from there: the text, and the bytes themselves under a
// format of the box's own for each encoding, so that a copy within the box,
// or between two boxes that show the same encoding, keeps bytes that the
// text cannot hold.
#pragma once

#include <QMimeData>
#include <QString>
#include <string>
#include <string_view>

#include "ui/textview/codecs/display_codec.h"

namespace kvt7::ui {

// The box's own format for bytes shown in `codec`'s encoding.
QString MemoMimeFormat(const DisplayCodec& codec);

// The data for `bytes`: their text (escapes as private-use characters, CR LF
// as '\n') and the bytes under the box's own format. The caller owns it.
QMimeData* MimeOfBytes(const DisplayCodec& codec, std::string_view bytes);

// The bytes to insert for `mime`: the box's own bytes for `codec` when it
// holds them, its text encoded otherwise; never a NUL byte.
std::string BytesOfMime(const DisplayCodec& codec, const QMimeData& mime);

}  // namespace kvt7::ui
