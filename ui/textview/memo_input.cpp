// Keys, mouse, input methods, the clipboard, drops and the context menu.
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

using EditKind = TextDocument::EditKind;

// The longest text handed to an input method around the caret, in bytes
// either side.
constexpr std::size_t kSurroundingBytes = 1024;

// Keys the box takes before any shortcut of the window.
bool IsEditingKey(const QKeyEvent* key) {
  // Motions by one character, row or page are not in this list. Arrow and paging keys carry no
  // text either, so a window shortcut on one of them still wins over the box.
  static const QKeySequence::StandardKey keys[] = {QKeySequence::Undo,
                                                   QKeySequence::Redo,
                                                   QKeySequence::Cut,
                                                   QKeySequence::Copy,
                                                   QKeySequence::Paste,
                                                   QKeySequence::SelectAll,
                                                   QKeySequence::Delete,
                                                   QKeySequence::MoveToNextWord,
                                                   QKeySequence::MoveToPreviousWord,
                                                   QKeySequence::MoveToStartOfDocument,
                                                   QKeySequence::MoveToEndOfDocument,
                                                   QKeySequence::SelectNextWord,
                                                   QKeySequence::SelectPreviousWord,
                                                   QKeySequence::SelectStartOfDocument,
                                                   QKeySequence::SelectEndOfDocument,
                                                   QKeySequence::DeleteStartOfWord,
                                                   QKeySequence::DeleteEndOfWord};
  for (QKeySequence::StandardKey k : keys) {
    if (key->matches(k)) return true;
  }
  if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_Y) return true;
  // Claims plain typing, with or without Shift, so that a single-letter shortcut of the window
  // cannot swallow a typed character.
  return !key->text().isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

// Writer and reader both build the name here, and it depends on the codec. Bytes copied under one
// encoding are therefore not found under another, and BytesOf falls back to the text.
QString MemoMimeFormat(const DisplayCodec& codec) {
  return QStringLiteral("application/x-kvt7step-bytes-") + codec.Name().toLower();
}

// Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive as an
// ordinary key press, so keyPressEvent handles it instead of a window action with the same key.
bool TMemo::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (IsEditingKey(key)) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

// Tries the key in a fixed order: commands, caret motions, word deletion, Backspace, Delete and
// Enter, and last plain text. The first match returns; what nothing takes is ignored, so that Qt
// offers it to the parent widget.
void TMemo::keyPressEvent(QKeyEvent* e) {
  const std::size_t size = store().size();
  auto move = [&](std::size_t to, bool extend, bool keep_x = false) {
    MoveCaret(to, extend, keep_x);
  };
  // Moves by rows while holding the horizontal place. With the caret at x 300, stepping down onto
  // a row 80 wide and then onto a long one ends near 300 again, because x comes from wanted_x_ and
  // not from the short row.
  auto vertical = [&](std::ptrdiff_t rows, bool extend) {
    // Composed text goes in before the row and x are read, since inserting it changes where the
    // caret is.
    CommitPreedit();
    const std::size_t row = RowOf(caret_);
    const double x = wanted_x_ ? *wanted_x_ : XOf(caret_);
    const auto count = static_cast<std::ptrdiff_t>(store().RowCount());
    // Stops at the first and last row: from row 5, a page of 29 rows up gives target 0. std::clamp
    // needs its upper bound not below the lower one, so RowCount() must be at least 1.
    const std::ptrdiff_t target =
        std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(row) + rows, 0, count - 1);
    // A page scrolls the view by the rows the caret really moves, 5 and not 29 in the case above,
    // so the caret keeps its height on the screen as far as the scroll bar's range allows. Steps
    // of one row leave the bar alone here.
    if (rows != 0 && std::abs(rows) > 1) {
      QScrollBar* v = verticalScrollBar();
      v->setValue(v->value() + static_cast<int>(target - static_cast<std::ptrdiff_t>(row)));
    }
    const std::size_t to = OffsetInRowAt(static_cast<std::size_t>(target), x);
    move(to, extend, true);
    // Kept for the next vertical step; it is the x the run began with, not the one the caret
    // reached.
    wanted_x_ = x;
  };
  // One row less than a screenful, so a row of context stays in view: 30 visible rows give 29. The
  // minimum of 1 keeps the key working in a very low window.
  const std::ptrdiff_t page = std::max(1, VisibleRows() - 1);

  if (e == QKeySequence::Undo) return Undo();
  // Ctrl+Y redoes even where the platform's own Redo key is a different one.
  if (e == QKeySequence::Redo || (e->modifiers() == Qt::ControlModifier && e->key() == Qt::Key_Y)) {
    return Redo();
  }
  if (e == QKeySequence::Copy) return Copy();
  if (e == QKeySequence::Cut) return Cut();
  if (e == QKeySequence::Paste) return Paste();
  if (e == QKeySequence::SelectAll) return selectAll();

  struct Motion {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    int kind;
  };
  // Each row pairs a plain motion with its selecting form under one kind. Line and block motions
  // share kinds 4 and 5, so both go to the ends of the caret's row.
  static const Motion motions[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, 0},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, 1},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, 2},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, 3},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, 4},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, 5},
      {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, 4},
      {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, 5},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, 6},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, 7},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, 8},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, 9},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, 10},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, 11},
  };
  for (const Motion& m : motions) {
    const bool plain = e == m.move;
    const bool extend = e == m.select;
    if (!plain && !extend) continue;
    // std::minmax returns references, so from and to stand for anchor_ and caret_ themselves and
    // would change with them. Use them before either member is assigned.
    const auto [from, to] = std::minmax(anchor_, caret_);
    switch (m.kind) {
      case 0:
        // Without Shift, a selection collapses to its edge instead of stepping. With anchor 3 and
        // caret 8, Right goes to 8 and Left to 3, while Shift+Right goes on from 8.
        return move(plain && HasSelection() ? to : NextChar(caret_), extend);
      case 1:
        return move(plain && HasSelection() ? from : PrevChar(caret_), extend);
      case 2:
        return move(NextWord(caret_), extend);
      case 3:
        return move(PrevWord(caret_), extend);
      case 4:
        return move(RowStart(RowOf(caret_)), extend);
      case 5:
        return move(RowEnd(RowOf(caret_)), extend);
      case 6:
        return move(0, extend);
      case 7:
        return move(size, extend);
      case 8:
        return vertical(1, extend);
      case 9:
        return vertical(-1, extend);
      case 10:
        return vertical(page, extend);
      case 11:
        return vertical(-page, extend);
      default:
        break;
    }
  }

  if (e == QKeySequence::DeleteStartOfWord) {
    // Without a selection, the anchor is moved so that the word part becomes the range to delete;
    // an existing selection is deleted as it is.
    if (!HasSelection()) anchor_ = PrevWord(caret_);
    return Edit(anchor_, caret_, {}, EditKind::kSeparate);
  }
  if (e == QKeySequence::DeleteEndOfWord) {
    if (!HasSelection()) anchor_ = NextWord(caret_);
    // Here the anchor lies after the caret, so Edit is handed its two ends in either order.
    return Edit(anchor_, caret_, {}, EditKind::kSeparate);
  }
  switch (e->key()) {
    case Qt::Key_Backspace:
      // Shift and the keypad flag do not change the key's meaning. Other modifiers leave the
      // switch and fall through to the text test below.
      if (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) break;
      if (HasSelection()) return DeleteSelection();
      if (caret_ > 0) Edit(PrevChar(caret_), caret_, {}, EditKind::kDeleting);
      // Returns even at offset 0, where nothing is deleted, so the key counts as handled and is
      // not passed to the parent. Delete does the same at the end of the text.
      return;
    case Qt::Key_Delete:
      if (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) break;
      if (HasSelection()) return DeleteSelection();
      if (caret_ < size) Edit(caret_, NextChar(caret_), {}, EditKind::kDeleting);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) break;
      // Closing the group on both sides keeps the line break apart from the typing before and
      // after it. The break is stored as the two bytes CR LF, the same pair MimeOf looks for.
      doc_.EndGroup();
      Edit(anchor_, caret_, "\r\n", EditKind::kSeparate);
      doc_.EndGroup();
      return;
    default:
      break;
  }
  const QString text = e->text();
  // Control characters other than Tab are kept out. The surrogate test is needed because isPrint()
  // is false for half of a pair, and a character above U+FFFF begins with one.
  if (!text.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      (text.front().isPrint() || text.front() == QLatin1Char('\t') || text.front().isSurrogate())) {
    // Typing over a selection replaces text, so it is a separate edit; plain typing is marked
    // kTyping.
    InsertTyped(text, HasSelection() ? EditKind::kSeparate : EditKind::kTyping);
    return;
  }
  e->ignore();
}

// Handles both halves of an input method event: finished text is inserted first, then the
// remaining composition replaces preedit_. The composition is only held for display and is not in
// the store.
void TMemo::inputMethodEvent(QInputMethodEvent* e) {
  const QString commit = e->commitString();
  if (!commit.isEmpty() || e->replacementLength() > 0) {
    doc_.EndGroup();
    InsertTyped(commit, EditKind::kSeparate);
    doc_.EndGroup();
  }
  preedit_ = e->preeditString();
  // The cursor sits at the end of the composition unless the event says otherwise: for 6
  // characters it is 6, or 2 if a Cursor attribute starts at 2.
  preedit_cursor_ = static_cast<int>(preedit_.size());
  for (const QInputMethodEvent::Attribute& a : e->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) preedit_cursor_ = a.start;
  }
  EnsureCaretVisible();
  viewport()->update();
  e->accept();
}

void TMemo::CommitPreedit() {
  if (preedit_.isEmpty()) return;
  // The input method is told to give up its composition; what was shown is
  // kept as typed text, as other text boxes do.
  const QString text = preedit_;
  // Cleared before reset() and the insertion, so a nested call finds nothing to commit and the
  // text goes in once.
  preedit_.clear();
  if (QGuiApplication::inputMethod() != nullptr) QGuiApplication::inputMethod()->reset();
  doc_.EndGroup();
  InsertTyped(text, EditKind::kSeparate);
}

// Answers what the input method asks about the caret. Surrounding text and the positions in it are
// built from the same window of bytes, so they have to be changed together.
QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImFont:
      return metrics_->font();
    case Qt::ImCursorRectangle:
      // The caret rectangle is relative to the viewport, while Qt expects it relative to the
      // widget; the shift covers the margin beside the text.
      return CaretRect().translated(viewport()->pos());
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(caret_);
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      // The caret's row, at most kSurroundingBytes either side of the caret.
      const std::size_t row = RowOf(caret_);
      // With the caret at 5000 in a row from 1000 to 9000, the window is 3976 to 6024. The
      // comparison comes before the subtraction because the offsets are unsigned and would wrap
      // near the start of the text.
      const std::size_t start =
          std::max(RowStart(row), caret_ > kSurroundingBytes ? caret_ - kSurroundingBytes : 0);
      const std::size_t end = std::min(RowEnd(row), caret_ + kSurroundingBytes);
      std::string before;
      std::string after;
      // A character start at or after `start`.
      const std::size_t from = start == RowStart(row) ? start : OffsetInRowAt(row, XOf(start));
      store().CopyTo(from, caret_ - from, before);
      store().CopyTo(caret_, end - caret_, after);
      auto decode = [this](const std::string& bytes) {
        QString text;
        // Room for one character per byte, so the byte count bounds the output.
        std::vector<DecodedChar> chars(bytes.size());
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t n = codec_->Decode(p, p + bytes.size(), chars.data(), chars.size());
        for (std::size_t i = 0; i < n; ++i) {
          // Escapes become U+FFFD here, unlike in MimeOf, which keeps their codes: this text is
          // only read for context and is not turned back into bytes.
          const char32_t c = chars[i].escape ? 0xFFFD : chars[i].code;
          text += QString::fromUcs4(&c, 1);
        }
        return text;
      };
      const QString head = decode(before);
      if (query == Qt::ImSurroundingText) return head + decode(after);
      // The size counts UTF-16 units, so a character above U+FFFF counts as two, matching the
      // string returned for the surrounding text.
      if (query == Qt::ImCursorPosition) return static_cast<int>(head.size());
      const std::ptrdiff_t shift =
          static_cast<std::ptrdiff_t>(anchor_) - static_cast<std::ptrdiff_t>(caret_);
      return static_cast<int>(std::clamp<std::ptrdiff_t>(
          head.size() + shift, 0, head.size() + static_cast<std::ptrdiff_t>(after.size())));
    }
    case Qt::ImCurrentSelection: {
      std::string bytes = SelectedBytes();
      // At most 4096 bytes are decoded, so a query on a huge selection stays cheap.
      if (bytes.size() > 4 * kSurroundingBytes) bytes.resize(4 * kSurroundingBytes);
      std::vector<DecodedChar> chars(bytes.size());
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      const std::size_t n = codec_->Decode(p, p + bytes.size(), chars.data(), chars.size());
      QString text;
      for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = chars[i].escape ? 0xFFFD : chars[i].code;
        text += QString::fromUcs4(&c, 1);
      }
      return text;
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// --- mouse

void TMemo::mousePressEvent(QMouseEvent* e) {
  // Must come before OffsetAt: the commit inserts text, and an offset taken earlier could point to
  // the wrong place afterwards.
  CommitPreedit();
  if (e->button() == Qt::LeftButton) {
    const std::size_t offset = OffsetAt(e->position().toPoint());
    // Starts a drag. Moves extend the selection while selecting_ is set, and the left button's
    // release clears it; a plain press also ends selection by words.
    selecting_ = true;
    selecting_words_ = false;
    MoveCaret(offset, e->modifiers() & Qt::ShiftModifier);
    e->accept();
    return;
  }
  if (e->button() == Qt::RightButton && !HasSelection()) {
    // A right click outside a selection moves the caret, as other boxes do.
    MoveCaret(OffsetAt(e->position().toPoint()), false);
  }
  QAbstractScrollArea::mousePressEvent(e);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(e);
  const auto word = WordAt(OffsetAt(e->position().toPoint()));
  // Remembers the first word, so that a drag in either direction keeps it selected.
  word_anchor_ = word;
  selecting_ = true;
  selecting_words_ = true;
  anchor_ = word.first;
  MoveCaret(word.second, true);
}

void TMemo::mouseMoveEvent(QMouseEvent* e) {
  if (!selecting_ || !(e->buttons() & Qt::LeftButton))
    return QAbstractScrollArea::mouseMoveEvent(e);
  const QPoint at = e->position().toPoint();
  std::size_t offset = OffsetAt(at);
  if (selecting_words_) {
    const auto word = WordAt(offset);
    // The anchor changes sides with the pointer. If the first word is 10 to 15, dragging back into
    // a word 2 to 6 sets anchor 15 and caret 2; dragging on into 20 to 25 sets anchor 10 and caret
    // 25.
    if (offset < word_anchor_.first) {
      anchor_ = word_anchor_.second;
      offset = word.first;
    } else {
      anchor_ = word_anchor_.first;
      // The maximum keeps the whole first word selected while the pointer is still inside it.
      offset = std::max(word.second, word_anchor_.second);
    }
  }
  // Outside the text area a 50 ms timer runs, since a pointer held still sends no more moves. It
  // is started only when idle, because a restart on each move would keep putting off its tick.
  if (viewport()->rect().contains(at) && at.x() >= TextLeft()) {
    drag_scroll_.stop();
  } else if (!drag_scroll_.isActive()) {
    drag_scroll_.start(50, this);
  }
  if (offset != caret_) MoveCaret(offset, true);
}

void TMemo::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    drag_scroll_.stop();
    // On platforms with a separate mouse selection, such as X11, selected text is offered there at
    // once. An empty selection leaves the earlier contents in place.
    if (HasSelection() && QApplication::clipboard()->supportsSelection()) {
      const auto [from, to] = std::minmax(anchor_, caret_);
      QApplication::clipboard()->setMimeData(MimeOf(from, to), QClipboard::Selection);
    }
    return;
  }
  if (e->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    if (const QMimeData* mime = QApplication::clipboard()->mimeData(QClipboard::Selection)) {
      const std::size_t at = OffsetAt(e->position().toPoint());
      // The middle button inserts at the pointer, not over the selection, so caret and anchor are
      // both set there first.
      caret_ = anchor_ = at;
      doc_.EndGroup();
      Edit(at, at, BytesOf(*mime), EditKind::kSeparate);
    }
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

// --- clipboard

QMimeData* TMemo::MimeOf(std::size_t from, std::size_t to) const {
  // Builds two forms of the same range: text for other programs, and the raw bytes, which BytesOf
  // prefers. The caller must give from not above to, as the length is an unsigned difference.
  std::string bytes;
  store().CopyTo(from, to - from, bytes);
  auto* mime = new QMimeData;
  QString text;
  std::vector<DecodedChar> chars(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  // Decoded row by row: CR LF is a break of the text.
  const unsigned char* row = p;
  // For "ab", CR LF, "cd" the first pass stops at offset 2, adds "ab" and '\n', and goes on at 4;
  // the second runs to the end and leaves the loop. A final CR LF gives one more, empty row.
  while (row <= end) {
    const unsigned char* row_end = row;
    while (row_end + 1 < end && !(row_end[0] == '\r' && row_end[1] == '\n')) ++row_end;
    // The search compares two bytes and so stops at the last one; this takes that byte into the
    // row. A lone CR or LF is not a break and is decoded with the rest.
    if (row_end + 1 >= end) row_end = end;
    const std::size_t n = codec_->Decode(row, row_end, chars.data(), chars.size());
    for (std::size_t i = 0; i < n; ++i) {
      // Escaped codes are moved up by kEscapeBase, which keeps them apart from ordinary characters
      // and from each other in the text.
      const char32_t c = chars[i].escape ? GbkCodec::kEscapeBase + chars[i].code : chars[i].code;
      text += QString::fromUcs4(&c, 1);
    }
    if (row_end == end) break;
    text += QLatin1Char('\n');
    row = row_end + 2;
  }
  mime->setText(text);
  mime->setData(MemoMimeFormat(*codec_),
                QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return mime;
}

std::string TMemo::BytesOf(const QMimeData& mime) const {
  const QString format = MemoMimeFormat(*codec_);
  if (mime.hasFormat(format)) {
    const QByteArray raw = mime.data(format);
    std::string bytes(raw.constData(), static_cast<std::size_t>(raw.size()));
    // Replacing one byte by one keeps the length, and the rest of the copied bytes stay exact.
    std::replace(bytes.begin(), bytes.end(), '\0', '?');
    return bytes;
  }
  QString text = mime.text();
  // The pair has to go before the lone CR, or each CR LF would turn into two breaks. CR LF and a
  // single CR both end up as one '\n'.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  std::string bytes = codec_->Encode(text);
  std::replace(bytes.begin(), bytes.end(), '\0', '?');  // the text holds no NUL byte
  return bytes;
}

void TMemo::Copy() const {
  // Without a selection the clipboard keeps what it has, instead of being emptied.
  if (!HasSelection()) return;
  const auto [from, to] = std::minmax(anchor_, caret_);
  QApplication::clipboard()->setMimeData(MimeOf(from, to));
}

void TMemo::Cut() {
  if (!HasSelection()) return;
  // Has to come first, as the deletion takes away the range Copy reads.
  Copy();
  DeleteSelection();
}

void TMemo::Paste() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (mime == nullptr || (!mime->hasText() && !mime->hasFormat(MemoMimeFormat(*codec_)))) return;
  // Ends the group of typing before it, so the paste does not join it; the edit then replaces the
  // selection, or inserts when anchor and caret are equal.
  doc_.EndGroup();
  Edit(anchor_, caret_, BytesOf(*mime), EditKind::kSeparate);
}

// --- drops

void TMemo::dragEnterEvent(QDragEnterEvent* e) {
  // Files go to the window, which opens them; text is inserted.
  if (e->mimeData()->hasUrls() || !e->mimeData()->hasText()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
}

void TMemo::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls() || !e->mimeData()->hasText()) {
    e->ignore();
    return;
  }
  const std::size_t at = OffsetAt(e->position().toPoint());
  if (at != caret_) {
    // The caret shows where the text would land. Setting the anchor too drops the selection as
    // soon as the pointer reaches another offset.
    caret_ = anchor_ = at;
    viewport()->update();
  }
  e->acceptProposedAction();
}

void TMemo::dropEvent(QDropEvent* e) {
  if (e->mimeData()->hasUrls() || !e->mimeData()->hasText()) {
    e->ignore();
    return;
  }
  const std::size_t at = OffsetAt(e->position().toPoint());
  caret_ = anchor_ = at;
  doc_.EndGroup();
  Edit(at, at, BytesOf(*e->mimeData()), EditKind::kSeparate);
  // Reports a copy even if a move was proposed, so that the source does not delete its text after
  // the drop.
  e->setDropAction(Qt::CopyAction);
  e->accept();
  setFocus(Qt::MouseFocusReason);
}

// --- the context menu

QMenu* TMemo::CreateContextMenu() {
  // The box is the menu's parent. The enabled and checked states are read once while building, so
  // a menu is good for one showing and has to be made anew for the next.
  auto* menu = new QMenu(this);
  auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
    // The labels are looked up in the context of Qt's own text control, so Qt's translations serve
    // them without entries of the program's own.
    QAction* action = menu->addAction(QCoreApplication::translate("QWidgetTextControl", text));
    action->setShortcut(key);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  const bool has_selection = HasSelection();
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  add("&Undo", QKeySequence::Undo, CanUndo(), [this] { Undo(); });
  add("&Redo", QKeySequence::Redo, CanRedo(), [this] { Redo(); });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, has_selection, [this] { Cut(); });
  add("&Copy", QKeySequence::Copy, has_selection, [this] { Copy(); });
  add("&Paste", QKeySequence::Paste, clip != nullptr && clip->hasText(), [this] { Paste(); });
  QAction* remove = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"));
  remove->setEnabled(has_selection);
  connect(remove, &QAction::triggered, this, [this] { DeleteSelection(); });
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, !store().empty(), [this] { selectAll(); });
  // The encoding the bytes are shown in; the bytes stay as they are.
  menu->addSeparator();
  // An action group is exclusive by default, so choosing one encoding unchecks the other. It
  // belongs to the menu and goes with it.
  auto* encodings = new QActionGroup(menu);
  for (const auto& [cp, text] : {std::pair{CodePage::kGbk936, QStringLiteral("按 GBK 显示")},
                                 std::pair{CodePage::kUtf8, QStringLiteral("按 UTF-8 显示")}}) {
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(code_page_ == cp);
    encodings->addAction(action);
    // cp is copied into the lambda, which runs long after the loop variable is gone.
    connect(action, &QAction::triggered, this, [this, cp = cp] { SetCodePage(cp); });
  }
  return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = CreateContextMenu();
  // popup() returns at once, so the menu cannot be deleted here. Without this attribute each right
  // click would leave another menu alive until the box itself is destroyed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

}  // namespace kvt7::ui
