/*
 * Turns a key press into an editing command by looking it up in two constant tables: one of Qt's
 * standard sequences, whose real keys depend on the platform, and one of fixed keys with their
 * modifiers. CommandFor returns the command of the first row that matches. IsEditingKey walks the
 * same tables, but answers only whether the box claims the press ahead of the window's shortcuts,
 * so it also accepts typed text, which has no command. Both depend on nothing but the event and
 * the tables.
 */
#include "ui/textview/key_map.h"

#include <QKeySequence>

namespace kvt7::ui {

namespace {

using SK = QKeySequence::StandardKey;

struct StandardRow {
  SK key;
  // Rows that give no motion, such as undo or copy, get Motion::kNone from the default in
  // EditCommand.
  EditCommand command;
  // A false row still gives its command in CommandFor; it just doesn't make IsEditingKey claim the
  // press.
  bool before_shortcuts;  // taken before the window's shortcuts
};

// Looked up in order; the first match wins.
constexpr StandardRow kStandardKeys[] = {
    {SK::Undo, {Action::kUndo}, true},
    {SK::Redo, {Action::kRedo}, true},
    {SK::Copy, {Action::kCopy}, true},
    {SK::Cut, {Action::kCut}, true},
    {SK::Paste, {Action::kPaste}, true},
    {SK::SelectAll, {Action::kSelectAll}, true},
    {SK::MoveToNextChar, {Action::kMove, Motion::kNextChar}, false},
    {SK::SelectNextChar, {Action::kSelect, Motion::kNextChar}, false},
    {SK::MoveToPreviousChar, {Action::kMove, Motion::kPrevChar}, false},
    {SK::SelectPreviousChar, {Action::kSelect, Motion::kPrevChar}, false},
    {SK::MoveToNextWord, {Action::kMove, Motion::kNextWord}, true},
    {SK::SelectNextWord, {Action::kSelect, Motion::kNextWord}, true},
    {SK::MoveToPreviousWord, {Action::kMove, Motion::kPrevWord}, true},
    {SK::SelectPreviousWord, {Action::kSelect, Motion::kPrevWord}, true},
    {SK::MoveToStartOfLine, {Action::kMove, Motion::kLineStart}, false},
    {SK::SelectStartOfLine, {Action::kSelect, Motion::kLineStart}, false},
    {SK::MoveToEndOfLine, {Action::kMove, Motion::kLineEnd}, false},
    {SK::SelectEndOfLine, {Action::kSelect, Motion::kLineEnd}, false},
    {SK::MoveToStartOfBlock, {Action::kMove, Motion::kLineStart}, false},
    {SK::SelectStartOfBlock, {Action::kSelect, Motion::kLineStart}, false},
    {SK::MoveToEndOfBlock, {Action::kMove, Motion::kLineEnd}, false},
    {SK::SelectEndOfBlock, {Action::kSelect, Motion::kLineEnd}, false},
    {SK::MoveToStartOfDocument, {Action::kMove, Motion::kDocumentStart}, true},
    {SK::SelectStartOfDocument, {Action::kSelect, Motion::kDocumentStart}, true},
    {SK::MoveToEndOfDocument, {Action::kMove, Motion::kDocumentEnd}, true},
    {SK::SelectEndOfDocument, {Action::kSelect, Motion::kDocumentEnd}, true},
    {SK::MoveToNextLine, {Action::kMove, Motion::kNextRow}, false},
    {SK::SelectNextLine, {Action::kSelect, Motion::kNextRow}, false},
    {SK::MoveToPreviousLine, {Action::kMove, Motion::kPrevRow}, false},
    {SK::SelectPreviousLine, {Action::kSelect, Motion::kPrevRow}, false},
    {SK::MoveToNextPage, {Action::kMove, Motion::kNextPage}, false},
    {SK::SelectNextPage, {Action::kSelect, Motion::kNextPage}, false},
    {SK::MoveToPreviousPage, {Action::kMove, Motion::kPrevPage}, false},
    {SK::SelectPreviousPage, {Action::kSelect, Motion::kPrevPage}, false},
    {SK::DeleteStartOfWord, {Action::kDelete, Motion::kPrevWord}, true},
    {SK::DeleteEndOfWord, {Action::kDelete, Motion::kNextWord}, true},
};

// Keys matched by key and modifiers: the modifiers outside `ignored` must be
// exactly `required`.
struct PlainRow {
  Qt::Key key;
  Qt::KeyboardModifiers required;
  // Must share no bit with `required`: ignored bits are cleared before the comparison, so such a
  // row could never match.
  Qt::KeyboardModifiers ignored;
  EditCommand command;
};

// Ctrl is left out, so Ctrl+Backspace fails the plain Backspace row and can still reach the word
// deletions of the standard table.
const Qt::KeyboardModifiers kShiftOrKeypad = Qt::ShiftModifier | Qt::KeypadModifier;
const Qt::KeyboardModifiers kAllButCtrlAlt = ~(Qt::ControlModifier | Qt::AltModifier);

// Find and go to line are the same keys on every platform, as in common
// editors (the platforms' own Find Next differs and one of them is Ctrl+G).
const PlainRow kPlainKeys[] = {
    {Qt::Key_Y, Qt::ControlModifier, {}, {Action::kRedo}},
    {Qt::Key_F, Qt::ControlModifier, {}, {Action::kFind}},
    {Qt::Key_H, Qt::ControlModifier, {}, {Action::kReplace}},
    {Qt::Key_G, Qt::ControlModifier, {}, {Action::kGoToLine}},
    {Qt::Key_F3, {}, Qt::KeypadModifier, {Action::kFindNext}},
    {Qt::Key_F3, Qt::ShiftModifier, Qt::KeypadModifier, {Action::kFindPrevious}},
    {Qt::Key_Backspace, {}, kShiftOrKeypad, {Action::kDelete, Motion::kPrevChar}},
    {Qt::Key_Delete, {}, kShiftOrKeypad, {Action::kDelete, Motion::kNextChar}},
    {Qt::Key_Return, {}, kAllButCtrlAlt, {Action::kBreak}},
    {Qt::Key_Enter, {}, kAllButCtrlAlt, {Action::kBreak}},
};

bool Matches(const QKeyEvent& key, const PlainRow& row) {
  // Delete on the keypad carries KeypadModifier, which its row ignores, so nothing is left and it
  // equals the empty `required`. Shift+F3 keeps its Shift, so it fails the F3 row and matches the
  // next one.
  return key.key() == row.key && (key.modifiers() & ~row.ignored) == row.required;
}

}  // namespace

std::optional<EditCommand> CommandFor(const QKeyEvent& key) {
  // The two tables share no key on any platform, so their order is free.
  for (const PlainRow& row : kPlainKeys) {
    if (Matches(key, row)) return row.command;
  }
  for (const StandardRow& row : kStandardKeys) {
    // True for any of the sequences the platform binds to this standard key, not just the main
    // one.
    if (key.matches(row.key)) return row.command;
  }
  return std::nullopt;
}

bool IsEditingKey(const QKeyEvent& key) {
  for (const StandardRow& row : kStandardKeys) {
    if (row.before_shortcuts && key.matches(row.key)) return true;
  }
  // Ctrl+Y, find, replace, go to line, F3 and Shift+F3.
  for (const PlainRow& row : kPlainKeys) {
    // Deletions and breaks are passed over here; the two tests after the loop decide about them.
    if (row.command.action != Action::kDelete && row.command.action != Action::kBreak &&
        Matches(key, row)) {
      return true;
    }
  }
  if (key.matches(SK::Delete)) return true;
  // Ctrl or Alt combinations can carry text too, so text alone doesn't prove typing. Shift is
  // allowed: Shift+A with text "A" is claimed, Ctrl+S is not.
  return !key.text().isEmpty() && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace kvt7::ui
