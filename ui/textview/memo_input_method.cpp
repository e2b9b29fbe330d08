// Input methods: the text being composed is shown at the caret until it is
// committed, and the input method reads the caret's surroundings.
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <algorithm>

#include "ui/textview/codecs/display_text.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

// The longest text handed to an input method around the caret, in bytes
// either side.
constexpr std::size_t kSurroundingBytes = 1024;

}  // namespace

void TMemo::inputMethodEvent(QInputMethodEvent* e) {
  const QString commit = e->commitString();
  if (!commit.isEmpty() || e->replacementLength() > 0) {
    // A separate edit is a group of its own; the one before it ends here
    // even when the commit changes nothing.
    model_.EndGroup();
    InsertTyped(commit, TextDocument::EditKind::kSeparate);
  }
  const QString preedit = e->preeditString();
  int cursor = static_cast<int>(preedit.size());
  for (const QInputMethodEvent::Attribute& a : e->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
  }
  sel_.SetPreedit(preedit, cursor);
  EnsureCaretVisible();
  viewport()->update();
  e->accept();
}

void TMemo::CommitPreedit() {
  if (!sel_.Composing()) return;
  // The input method is told to give up its composition; what was shown is
  // kept as typed text, as other text boxes do.
  const QString text = sel_.TakePreedit();
  if (QGuiApplication::inputMethod() != nullptr) QGuiApplication::inputMethod()->reset();
  model_.EndGroup();
  InsertTyped(text, TextDocument::EditKind::kSeparate);
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImFont:
      return metrics_->font();
    case Qt::ImCursorRectangle:
      return CaretRect().translated(viewport()->pos());
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(caret());
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      // The caret's row, at most kSurroundingBytes either side of the caret.
      const std::size_t at = caret();
      const std::size_t row = RowOf(at);
      const std::size_t start =
          std::max(RowStart(row), at > kSurroundingBytes ? at - kSurroundingBytes : 0);
      const std::size_t end = std::min(RowEnd(row), at + kSurroundingBytes);
      std::string before;
      std::string after;
      // A character start at or after `start`.
      const std::size_t from = start == RowStart(row) ? start : OffsetInRowAt(row, XOf(start));
      store().CopyTo(from, at - from, before);
      store().CopyTo(at, end - at, after);
      const QString head = DecodeText(*codec_, before, EscapeAs::kReplacement);
      if (query == Qt::ImCursorPosition) return static_cast<int>(head.size());
      const QString tail = DecodeText(*codec_, after, EscapeAs::kReplacement);
      if (query == Qt::ImSurroundingText) return head + tail;
      const std::ptrdiff_t shift =
          static_cast<std::ptrdiff_t>(sel_.anchor()) - static_cast<std::ptrdiff_t>(at);
      return static_cast<int>(std::clamp<std::ptrdiff_t>(
          head.size() + shift, 0, head.size() + static_cast<std::ptrdiff_t>(after.size())));
    }
    case Qt::ImCurrentSelection: {
      std::string bytes = SelectedBytes();
      if (bytes.size() > 4 * kSurroundingBytes) bytes.resize(4 * kSurroundingBytes);
      return DecodeText(*codec_, bytes, EscapeAs::kReplacement);
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace kvt7::ui
