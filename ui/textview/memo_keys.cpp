// Keys: the key table names a command, and the box runs it.
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

using EditKind = TextDocument::EditKind;

// Splits off the motions that need a kept x and go to MoveVertically; the others have one target
// offset, which TargetOf gives.
bool IsVertical(Motion motion) {
  return motion == Motion::kNextRow || motion == Motion::kPrevRow || motion == Motion::kNextPage ||
         motion == Motion::kPrevPage;
}

}  // namespace

bool TMemo::event(QEvent* e) {
  // Qt sends ShortcutOverride before it matches a key against the shortcuts. Accepting it makes
  // the key arrive as a plain key press, so that Escape reaches keyPressEvent while the bar is
  // open, even where the window has a shortcut on it.
  if (e->type() == QEvent::ShortcutOverride && !bar_->isHidden() &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    e->accept();
    return true;
  }
  if (e->type() == QEvent::ShortcutOverride && IsEditingKey(*static_cast<QKeyEvent*>(e))) {
    e->accept();
    return true;
  }
  return QAbstractScrollArea::event(e);
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  // The bar comes before the key table here; with the bar hidden, Escape is looked up like other
  // keys.
  if (e->key() == Qt::Key_Escape && !bar_->isHidden()) return bar_->Escape();
  if (const std::optional<EditCommand> command = CommandFor(*e)) return Run(*command);
  const QString text = e->text();
  // Only the first UTF-16 unit is tested. A tab does not count as printable, nor does the first
  // half of a surrogate pair, which is how a character above U+FFFF arrives, so both are let in by
  // name.
  if (!text.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      (text.front().isPrint() || text.front() == QLatin1Char('\t') || text.front().isSurrogate())) {
    InsertTyped(text, HasSelection() ? EditKind::kSeparate : EditKind::kTyping);
    return;
  }
  // An ignored key event goes on to the parent widget, which may have a use for it.
  e->ignore();
}

void TMemo::Run(EditCommand command) {
  switch (command.action) {
    case Action::kMove:
    case Action::kSelect: {
      const bool extend = command.action == Action::kSelect;
      if (IsVertical(command.motion)) return MoveVertically(command.motion, extend);
      // A plain move sideways by a character leaves a selection at its edge.
      const auto [from, to] = sel_.Range();
      // With 3 to 8 selected, the next character's motion puts the caret at 8 and the previous
      // one's at 3, not one character further on.
      if (!extend && HasSelection() && command.motion == Motion::kNextChar) {
        return MoveCaret(to, false);
      }
      if (!extend && HasSelection() && command.motion == Motion::kPrevChar) {
        return MoveCaret(from, false);
      }
      return MoveCaret(TargetOf(command.motion), extend);
    }
    case Action::kDelete:
      return DeleteTowards(command.motion);
    case Action::kBreak:
      return InsertBreak();
    case Action::kUndo:
      return Undo();
    case Action::kRedo:
      return Redo();
    case Action::kCut:
      return Cut();
    case Action::kCopy:
      return Copy();
    case Action::kPaste:
      return Paste();
    case Action::kSelectAll:
      return selectAll();
    case Action::kFind:
      return ShowFind();
    case Action::kReplace:
      return ShowReplace();
    case Action::kFindNext:
      return FindNext();
    case Action::kFindPrevious:
      return FindPrevious();
    case Action::kGoToLine:
      return ShowGoToLine();
  }
}

// Works from the caret alone and changes nothing, so that moves, selecting and the deletion of a
// word can share it.
std::size_t TMemo::TargetOf(Motion motion) const {
  switch (motion) {
    case Motion::kNextChar:
      return NextChar(caret());
    case Motion::kPrevChar:
      return PrevChar(caret());
    case Motion::kNextWord:
      return NextWord(caret());
    case Motion::kPrevWord:
      return PrevWord(caret());
    case Motion::kLineStart:
      return RowStart(RowOf(caret()));
    case Motion::kLineEnd:
      return RowEnd(RowOf(caret()));
    case Motion::kDocumentStart:
      return 0;
    case Motion::kDocumentEnd:
      return store().size();
    default:  // the vertical motions keep an x instead
      return caret();
  }
}

void TMemo::MoveVertically(Motion motion, bool extend) {
  // One row less than the view holds, so that a row stays in sight across the page: 20 visible
  // rows give 19. The least is 1, so a very low box still moves.
  const std::ptrdiff_t page = std::max(1, VisibleRows() - 1);
  const std::ptrdiff_t rows = motion == Motion::kNextRow    ? 1
                              : motion == Motion::kPrevRow  ? -1
                              : motion == Motion::kNextPage ? page
                                                            : -page;
  // Comes before the row and x are read, since ending a composition can change the text and the
  // caret they are taken from.
  CommitPreedit();
  const std::size_t row = RowOf(caret());
  // The x of an earlier vertical motion wins over the caret's own, so a short row on the way does
  // not pull the caret left for good: from x 300 through a row 80 wide, it comes back to 300 in
  // the next long row.
  const double x = sel_.wanted_x() ? *sel_.wanted_x() : XOf(caret());
  const auto count = static_cast<std::ptrdiff_t>(store().RowCount());
  // Signed numbers, so that a step up from row 0 gives -1 and is clamped to 0 instead of wrapping.
  // A page of 19 from row 95 of 100 gives 114, clamped to 99.
  const std::ptrdiff_t target =
      std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(row) + rows, 0, count - 1);
  if (std::abs(rows) > 1) {
    // A page moves the view with the caret, so that the caret keeps its place.
    QScrollBar* v = verticalScrollBar();
    // Scrolls by the rows the caret really moves, 4 in the case of rows 95 to 99, not by the whole
    // page.
    v->setValue(v->value() + static_cast<int>(target - static_cast<std::ptrdiff_t>(row)));
  }
  MoveCaret(OffsetInRowAt(static_cast<std::size_t>(target), x), extend);
  // Kept after the move, so that the next vertical motion starts from this x and not from where
  // the row let the caret stand.
  sel_.KeepX(x);
}

void TMemo::DeleteTowards(Motion motion) {
  if (motion == Motion::kPrevChar || motion == Motion::kNextChar) {
    // One character, grouped with the deletions next to it.
    if (HasSelection()) return DeleteSelection();
    const std::size_t at = caret();
    // At the start or the end of the text there is nothing to take, and no edit is made.
    if (motion == Motion::kPrevChar && at > 0) Edit(PrevChar(at), at, {}, EditKind::kDeleting);
    if (motion == Motion::kNextChar && at < store().size()) {
      Edit(at, NextChar(at), {}, EditKind::kDeleting);
    }
    return;
  }
  // A word: a step of its own.
  if (!HasSelection()) sel_.Select(TargetOf(motion), caret());
  Edit(sel_.anchor(), caret(), {}, EditKind::kSeparate);
}

// Replaces the selection if there is one; without one, both ends are the caret and the break is
// only inserted.
void TMemo::InsertBreak() { Edit(sel_.anchor(), caret(), "\r\n", EditKind::kSeparate); }

}  // namespace kvt7::ui
