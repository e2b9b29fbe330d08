/*
 * Turns a range of the text box's bytes into clipboard data and back. MimeOfBytes stores the raw
 * bytes beside their decoded text, and BytesOfMime takes the raw bytes when their format fits the
 * codec, else encodes the text. The TMemo commands add the selection: Copy and Cut read it, Paste
 * replaces it, and InsertAt first collapses it to the given offset. Both inserting paths end the
 * open edit group before calling Edit.
 */
#include "ui/textview/memo_clipboard.h"

#include <QApplication>
#include <QClipboard>

#include "ui/textview/codecs/display_text.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

QString MemoMimeFormat(const DisplayCodec& codec) {
  return QStringLiteral("application/x-kvt7step-bytes-") + codec.Name().toLower();
}

QMimeData* MimeOfBytes(const DisplayCodec& codec, std::string_view bytes) {
  auto* mime = new QMimeData;
  mime->setText(DecodeText(codec, bytes, EscapeAs::kPrivateUse));
  mime->setData(MemoMimeFormat(codec),
                QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return mime;
}

std::string BytesOfMime(const DisplayCodec& codec, const QMimeData& mime) {
  const QString format = MemoMimeFormat(codec);
  if (mime.hasFormat(format)) {
    const QByteArray raw = mime.data(format);
    return WithoutNul(std::string(raw.constData(), static_cast<std::size_t>(raw.size())));
  }
  return EncodeTyped(codec, mime.text());
}

// --- the box's clipboard commands

QMimeData* TMemo::MimeOf(std::size_t from, std::size_t to) const {
  std::string bytes;
  store().CopyTo(from, to - from, bytes);
  return MimeOfBytes(*codec_, bytes);
}

std::string TMemo::BytesOf(const QMimeData& mime) const { return BytesOfMime(*codec_, mime); }

bool TMemo::InsertAt(std::size_t at, const QMimeData& mime) {
  sel_.CollapseTo(at);
  model_.EndGroup();
  return Edit(at, at, BytesOf(mime), TextDocument::EditKind::kSeparate);
}

void TMemo::Copy() const {
  if (!HasSelection()) return;
  const auto [from, to] = sel_.Range();
  QApplication::clipboard()->setMimeData(MimeOf(from, to));
}

void TMemo::Cut() {
  if (!HasSelection()) return;
  // Copy reads the selection, so it must run before the deletion removes it.
  Copy();
  DeleteSelection();
}

void TMemo::Paste() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  // Bytes in the box's own format are enough to paste, even without text.
  if (mime == nullptr || (!mime->hasText() && !mime->hasFormat(MemoMimeFormat(*codec_)))) return;
  model_.EndGroup();
  Edit(sel_.anchor(), caret(), BytesOf(*mime), TextDocument::EditKind::kSeparate);
}

}  // namespace kvt7::ui
