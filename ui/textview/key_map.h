// The keys of the text box as a table: each key sequence names a command
// (move or select by character, word, line end, row, page or document;
// delete back or forward by character or word; a break; undo, redo and the
// clipboard; find, replace, the next and previous match, go to line). The box runs the command;
// what a sequence is on this platform (Ctrl+Right here, Alt+Right there) comes from Qt's standard
// keys.
#pragma once

#include <QKeyEvent>
#include <cstdint>
#include <optional>

namespace kvt7::ui {

// Where a move, a selection or a deletion goes from the caret.
enum class Motion : std::uint8_t {
  kNone,
  kNextChar,
  kPrevChar,
  kNextWord,
  kPrevWord,
  kLineStart,
  kLineEnd,
  kDocumentStart,
  kDocumentEnd,
  kNextRow,
  kPrevRow,
  kNextPage,
  kPrevPage,
};

enum class Action : std::uint8_t {
  kMove,    // the caret goes, the selection collapses
  kSelect,  // the caret goes, the anchor stays
  kDelete,  // the selection, or from the caret to where the motion goes
  kBreak,   // CR LF in place of the selection
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kFind,          // the bar with the text to find
  kReplace,       // the bar with the text to find and its replacement
  kFindNext,      // the next match of the bar's text
  kFindPrevious,  // the previous one
  kGoToLine,      // the bar with the line field
};

struct EditCommand {
  Action action;
  Motion motion = Motion::kNone;
  friend bool operator==(const EditCommand&, const EditCommand&) = default;
};

// The command a key press names, if any; typed text is none.
std::optional<EditCommand> CommandFor(const QKeyEvent& key);

// Keys the box takes before any shortcut of the window: its editing
// commands that a menu could also claim, and typed text.
bool IsEditingKey(const QKeyEvent& key);

}  // namespace kvt7::ui
