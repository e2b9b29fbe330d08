// The text box's text with its undo history: a TextStore, and the edits that
// led to it, undone and redone in groups.
//
// Hand edits are recorded as the bytes they removed and inserted. A whole-text
// replacement (Open, Process) moves the previous store into the history as it
// is, without copying it, so that one undo brings it back, with the code page
// the text was read in: undoing an Open brings back the previous text's
// encoding too. The latest whole-text record is always kept, so that the
// last Open or Process can be taken back whatever its size; older ones are
// kept while the memory the history holds stays within a budget (the larger
// of 64 MiB and the current text's size), and dropped first, with every step
// before them. So the history holds at most one whole text beyond the
// budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/text_search.h"
#include "core/document/text_store.h"
#include "core/text/code_page.h"

namespace kvt7 {

class TextDocument {
 public:
  // How an edit joins the undo group before it.
  enum class EditKind : std::uint8_t {
    kTyping,    // joins a typing group whose last insert ends where this starts
    kDeleting,  // joins a deleting group whose last removal touches this one
    kSeparate,  // always a group of its own (paste, cut, drop, Enter, IME commit)
  };

  // Where an undo or redo changed the text, so that the caret can follow
  // (all zero for a step of the code page alone).
  struct Change {
    std::size_t offset = 0;    // where the changed bytes start
    std::size_t removed = 0;   // bytes that were there before
    std::size_t inserted = 0;  // bytes that are there now
    bool whole = false;        // the whole text was exchanged
  };

  // The least memory the history may hold in whole-text records.
  static constexpr std::size_t kHistoryBudget = std::size_t{64} << 20;

  TextDocument();
  // `history_budget`: the least the history may hold, when not 64 MiB.
  explicit TextDocument(std::string&& text, std::size_t history_budget = kHistoryBudget);

  // Where the texts go that leave the document (dropped from the history,
  // a load given up, a text replaced without an undo step): freed at once
  // unless a release is set, which a window points at a thread, since giving
  // back a large text's memory takes the system a while.
  using Release = std::function<void(TextStore&&)>;
  void SetRelease(Release release) { release_ = std::move(release); }

  const TextStore& store() const { return store_; }
  TextStore& store() { return store_; }

  // The code page the text is read in. Each whole-text step keeps the code
  // page of the text on its far side and brings it back with it.
  CodePage code_page() const { return code_page_; }
  // Reads the present text in `cp` from now on, as no step (the code page
  // a load finds, a text box told how to show its text).
  void SetCodePage(CodePage cp) { code_page_ = cp; }

  // One hand edit. Clears the redo steps.
  void Edit(std::size_t offset, std::size_t remove, std::string_view insert, EditKind kind);
  // Replaces the whole text; the previous one becomes one undo step. Clears
  // the redo steps.
  void ReplaceAll(std::string&& text);
  // The same with a store made beforehand (its rows already indexed).
  void ReplaceAll(TextStore&& fresh);
  // Reads the text in `cp` from now on as one undo step that brings the
  // previous code page back: with `fresh`, the text as it reads in `cp`,
  // which replaces the present one (kept whole in the step); without it the
  // bytes stay. Clears the redo steps.
  void SwitchCodePage(CodePage cp, std::optional<TextStore> fresh);
  // A whole text put in chunk by chunk (a load), as one undo step that
  // brings the present text back. BeginLoad moves the present text to the
  // history and leaves the store empty with room for `reserve` bytes; the
  // loader appends to store() and sets the code page it finds. Meanwhile
  // the history is kept whole and the redo steps stay. EndLoad ends it: the
  // redo steps go and the history is kept within its budget; when the new
  // text and its code page equal the previous ones, the previous text stays
  // as if nothing was loaded, and it returns false. AbandonLoad gives the
  // load up: the previous text, its code page and the history are as they
  // were before BeginLoad.
  void BeginLoad(std::size_t reserve);
  bool EndLoad();
  void AbandonLoad();

  // Makes `new_text` the text, as FindAndReplaceAll built it from the
  // current text with `matches`; one undo step that keeps only the matches
  // (memory in proportion to them, not to the text) and reverts them.
  // Clears the redo steps.
  void ReplaceMatches(ReplaceAllResult&& matches, std::string&& new_text);
  // The next edit starts a new group (the caret moved, the box lost focus).
  void EndGroup();
  // Forgets every undo and redo step.
  void ClearHistory();

  bool CanUndo() const;
  bool CanRedo() const;
  std::optional<Change> Undo();
  std::optional<Change> Redo();

  // Bytes held by the history, whole-text records included.
  std::size_t HistoryBytes() const;

  // A number for the state of the text: every edit, replacement or switch
  // of the code page gives a new one, and an undo or redo brings back the
  // number of the state it returns to. So a text that was opened or saved
  // differs from what it was then exactly while its revision differs.
  std::uint64_t Revision() const { return revision_; }

 private:
  // One step of the history: the hand edits of a group merged into one
  // replacement (the bytes at `offset` are `inserted` now and were `removed`
  // on the far side of the step, with the notes of the breaks they held,
  // which come back with them), or a whole text exchanged (`other` holds
  // the text on the far side, and `code_page` the code page it is read in;
  // with `same_text` only the code page is exchanged and `other` is empty).
  // Taking a step swaps its sides, so that the
  // same step taken back restores the text: an undo step and a redo step
  // are the same thing, on different stacks. A replace all keeps only its
  // `matches`, which are applied to the text while the step is on the undo
  // stack.
  struct Step {
    std::size_t offset = 0;
    std::string removed;
    BreakNotes removed_notes;  // the notes the edit took away, from `offset` (NotesTouched)
    std::string inserted;
    bool whole = false;
    bool same_text = false;
    TextStore other;
    CodePage code_page = CodePage::kGbk936;
    EditKind kind = EditKind::kSeparate;
    std::unique_ptr<ReplaceAllResult> matches;
    std::uint64_t revision = 0;  // of the text on the far side
  };

  static std::size_t BytesOf(const Step& step);
  // Lets a text leave through the release; a step's other parts are small.
  void Drop(TextStore&& store);
  void Drop(std::deque<Step>& steps);
  // Whether an edit may be merged into the last undo step.
  bool Joins(std::size_t offset, std::size_t remove, std::string_view insert, EditKind kind) const;
  void ClearRedo();
  // Makes `fresh` the text, the current one kept whole as an undo step.
  void PushWhole(TextStore&& fresh);
  // Whether a step holds a whole text.
  static bool HoldsText(const Step& step) { return step.whole && !step.same_text; }
  // Takes the last step of `from` and puts it, its sides swapped, on `to`.
  // Throws what TextStore::Replace throws; the text and both stacks are
  // then unchanged.
  std::optional<Change> Travel(std::deque<Step>& from, std::deque<Step>& to);
  // Takes a replace-all step: reverts its matches when they are `applied`
  // (the step is undone), applies them when not. Throws what building the
  // text throws; the text is then unchanged.
  Change TakeMatches(const Step& step, bool applied);
  // Drops the oldest whole-text steps, and every step before them, while
  // the history holds more than its budget; the latest one stays.
  void KeepWithinBudget();
  // The present text gets a new revision; `far_side`, when given, keeps the
  // one it had.
  void NewRevision(Step* far_side = nullptr);

  TextStore store_;
  CodePage code_page_ = CodePage::kGbk936;
  std::size_t budget_ = kHistoryBudget;
  std::deque<Step> undo_;
  std::deque<Step> redo_;
  bool open_ = false;  // the last undo step may take the next edit
  bool open_before_load_ = false;
  std::size_t history_bytes_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t last_revision_ = 0;
  Release release_;
};

}  // namespace kvt7
