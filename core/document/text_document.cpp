/*
 * Keeps a text together with an undo and a redo stack of steps, each step describing one change so
 * that it can be taken in either direction. Changes push a step or extend the last one, discard
 * the redo steps and trim the oldest history; Undo and Redo move a step from one stack to the
 * other through Travel. The stacks share one running byte count, so code that alters a step
 * measures it before and after. After BeginLoad, the last undo step must stay the load's until
 * EndLoad or AbandonLoad, as both work on undo_.back().
 */
#include "core/document/text_document.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kvt7 {

TextDocument::TextDocument() = default;

TextDocument::TextDocument(std::string&& text, std::size_t history_budget)
    : store_(std::move(text)), budget_(history_budget) {}

// Counts capacities rather than lengths, so the result can change when a string grows or is
// swapped. Callers that alter a step therefore take its old size first and replace that amount in
// history_bytes_.
std::size_t TextDocument::BytesOf(const Step& step) {
  if (step.matches) return step.matches->MemoryUsed();
  if (step.whole) return step.other.MemoryUsed();
  return step.removed.capacity() + step.inserted.capacity() +
         (step.removed_notes.lf.capacity() + step.removed_notes.cr.capacity()) *
             sizeof(std::uint32_t);
}

// With a group that inserted 3 bytes at 10, typing joins only at 13. With a removal recorded at
// 10, Backspace of one byte at 9 joins because 9 + 1 is 10, and Delete joins at 10 itself.
bool TextDocument::Joins(std::size_t offset, std::size_t remove, std::string_view insert,
                         EditKind kind) const {
  if (!open_ || undo_.empty()) return false;
  const Step& last = undo_.back();
  if (last.whole || last.matches || last.kind != kind) return false;
  switch (kind) {
    case EditKind::kTyping:
      // Typing on where the last typed bytes end; only the group's first
      // step may have replaced a selection.
      return remove == 0 && offset == last.offset + last.inserted.size();
    case EditKind::kDeleting:
      // Backspace runs leftwards up to the group's removal, Delete takes the
      // bytes that follow it at the same place.
      return insert.empty() && remove > 0 && last.inserted.empty() &&
             (offset + remove == last.offset || offset == last.offset);
    case EditKind::kSeparate:
      break;
  }
  return false;
}

void TextDocument::Edit(std::size_t offset, std::size_t remove, std::string_view insert,
                        EditKind kind) {
  if (remove == 0 && insert.empty()) return;  // changes nothing
  // The offset is tested first so that the subtraction cannot wrap; adding offset and remove
  // instead could overflow and let a bad range through.
  if (offset > store_.size() || remove > store_.size() - offset) {
    throw std::out_of_range("TextDocument::Edit: range outside the text");
  }
  if (Joins(offset, remove, insert, kind)) {
    Step& last = undo_.back();
    const std::size_t held = BytesOf(last);
    if (kind == EditKind::kTyping) {
      const std::size_t typed = last.inserted.size();
      last.inserted.append(insert);
      try {
        store_.Replace(offset, 0, insert);
      } catch (...) {
        last.inserted.resize(typed);
        throw;
      }
    } else {
      std::string removed;
      store_.CopyTo(offset, remove, removed);
      // If "d" was removed at 3, Backspace at 2 removes "c" and gives "cd" at offset 2, while
      // Delete at 3 removes "e" and gives "de" still at 3. As remove is above 0, only one of the
      // two directions can match.
      const bool leftwards = offset + remove == last.offset;
      std::string merged = leftwards ? removed + last.removed : last.removed + removed;
      // The notes of the bytes removed, put together in the same order.
      BreakNotes notes = leftwards ? store_.NotesTouched(offset, remove) : last.removed_notes;
      const BreakNotes& after =
          leftwards ? last.removed_notes : store_.NotesTouched(offset, remove);
      // Positions in the second part's notes count from that part's own start, so they move up by
      // the length of the part now ahead of it: the new bytes when going leftwards, the earlier
      // removal otherwise.
      const auto shift = static_cast<std::uint32_t>(leftwards ? remove : last.removed.size());
      for (const auto& [to, from] :
           {std::pair{&notes.lf, &after.lf}, std::pair{&notes.cr, &after.cr}}) {
        for (const std::uint32_t at : *from) to->push_back(at + shift);
      }
      // The merged bytes and notes are complete before the text changes, so if this throws, the
      // step still describes the group as it was.
      store_.Replace(offset, remove, {});
      last.removed = std::move(merged);
      last.removed_notes = std::move(notes);
      if (leftwards) last.offset = offset;
    }
    history_bytes_ = history_bytes_ - held + BytesOf(last);
    // No far side is passed because the step already holds the revision from before the group. If
    // typing took revision 5 to 6, a joined edit makes it 7 and one undo still returns to 5.
    NewRevision();
  } else {
    Step step;
    step.offset = offset;
    step.kind = kind;
    // Bytes and notes have to be read while they are still in the store; after the Replace below
    // they are gone.
    store_.CopyTo(offset, remove, step.removed);
    step.removed_notes = store_.NotesTouched(offset, remove);
    step.inserted.assign(insert);
    // Pushed ahead of the text change, so that running out of memory here leaves the text alone; a
    // failing Replace takes the step off again.
    undo_.push_back(std::move(step));
    try {
      store_.Replace(offset, remove, undo_.back().inserted);
    } catch (...) {
      undo_.pop_back();
      throw;
    }
    history_bytes_ += BytesOf(undo_.back());
    NewRevision(&undo_.back());
  }
  ClearRedo();
  open_ = kind == EditKind::kTyping || (kind == EditKind::kDeleting && insert.empty());
  KeepWithinBudget();
}

void TextDocument::ReplaceAll(std::string&& text) { ReplaceAll(TextStore(std::move(text))); }

void TextDocument::ReplaceAll(TextStore&& fresh) {
  PushWhole(std::move(fresh));
  ClearRedo();
  open_ = false;
  KeepWithinBudget();
}

void TextDocument::SwitchCodePage(CodePage cp, std::optional<TextStore> fresh) {
  if (fresh.has_value()) {
    // PushWhole records code_page_ as the far side's, so it has to run before the new code page is
    // set.
    PushWhole(std::move(*fresh));
  } else {
    undo_.emplace_back();
    undo_.back().whole = true;
    undo_.back().same_text = true;
    undo_.back().code_page = code_page_;
    NewRevision(&undo_.back());
  }
  code_page_ = cp;
  ClearRedo();
  open_ = false;
  KeepWithinBudget();
}

// Leaves the redo steps and the budget to the callers, because BeginLoad must keep both untouched
// in case the load is abandoned.
void TextDocument::PushWhole(TextStore&& fresh) {
  undo_.emplace_back();
  Step& step = undo_.back();
  step.whole = true;
  step.other = std::move(store_);
  step.code_page = code_page_;
  store_ = std::move(fresh);
  history_bytes_ += BytesOf(step);
  NewRevision(&step);
}

// Numbers come from last_revision_, which does not go back on undo. After undoing from 3 to 2, the
// next edit gets 4, so 3 cannot come to mean a different text.
void TextDocument::NewRevision(Step* far_side) {
  if (far_side != nullptr) far_side->revision = revision_;
  revision_ = ++last_revision_;
}

void TextDocument::BeginLoad(std::size_t reserve) {
  TextStore fresh;
  // Reserving before PushWhole means that a failed allocation leaves the present text and history
  // as they were.
  fresh.ReserveEmpty(reserve);
  PushWhole(std::move(fresh));
  open_before_load_ = open_;
  open_ = false;
}

bool TextDocument::EndLoad() {
  TextStore& previous = undo_.back().other;
  // The cheap comparisons come first, so the bytes are compared only when code page and size
  // agree.
  if (undo_.back().code_page == code_page_ && previous.size() == store_.size() &&
      previous.Text() == store_.Text()) {
    AbandonLoad();
    return false;
  }
  ClearRedo();
  KeepWithinBudget();
  return true;
}

void TextDocument::AbandonLoad() {
  Step& step = undo_.back();
  // Subtracted before the swap, while the step still holds the text that PushWhole counted;
  // afterwards it holds the loaded one.
  history_bytes_ -= BytesOf(step);
  std::swap(store_, step.other);
  Drop(std::move(step.other));
  code_page_ = step.code_page;
  revision_ = step.revision;
  undo_.pop_back();
  open_ = open_before_load_;
}

void TextDocument::ReplaceMatches(ReplaceAllResult&& matches, std::string&& new_text) {
  TextStore fresh(std::move(new_text));
  undo_.emplace_back();
  Step& step = undo_.back();
  step.matches = std::make_unique<ReplaceAllResult>(std::move(matches));
  std::swap(store_, fresh);
  // The old text is released instead of kept, since the matches are enough to rebuild it.
  Drop(std::move(fresh));
  history_bytes_ += BytesOf(step);
  NewRevision(&step);
  ClearRedo();
  open_ = false;
  KeepWithinBudget();
}

TextDocument::Change TextDocument::TakeMatches(const Step& step, bool applied) {
  const std::size_t before = store_.size();
  if (applied) {
    RevertReplaceAll(store_, *step.matches);
  } else {
    ApplyReplaceAll(store_, *step.matches);
  }
  const std::size_t first = step.matches->positions.empty() ? 0 : step.matches->positions.front();
  // With `whole` set, both sizes are those of the entire text, although the offset is that of the
  // first listed match.
  return {first, before, store_.size(), true};
}

void TextDocument::EndGroup() { open_ = false; }

void TextDocument::ClearHistory() {
  Drop(undo_);
  Drop(redo_);
  history_bytes_ = 0;
  open_ = false;
}

void TextDocument::ClearRedo() {
  for (const Step& step : redo_) history_bytes_ -= BytesOf(step);
  Drop(redo_);
}

void TextDocument::Drop(TextStore&& store) {
  // Without a release nothing is moved here, and the text is freed when the caller's own object is
  // destroyed or cleared.
  if (release_) release_(std::move(store));
}

void TextDocument::Drop(std::deque<Step>& steps) {
  for (Step& step : steps) {
    if (HoldsText(step)) Drop(std::move(step.other));
  }
  steps.clear();
}

// Callers clear the redo steps first, as those count in history_bytes_ but are not dropped here.
// With a limit of 64 MiB and whole texts of 50 and 40 MiB, the older one goes and 40 remain. Hand
// edits alone are not trimmed, whatever their size.
void TextDocument::KeepWithinBudget() {
  const std::size_t budget = std::max(budget_, store_.size());
  while (history_bytes_ > budget) {
    const auto oldest = std::find_if(undo_.begin(), undo_.end(), HoldsText);
    // The latest whole text stays: the last Open or Process can always be
    // taken back.
    if (oldest == undo_.end() || std::find_if(oldest + 1, undo_.end(), HoldsText) == undo_.end()) {
      break;
    }
    // Earlier steps apply only to the text that the dropped one would bring back, so they go with
    // it: an oldest whole text at index 2 removes three steps.
    for (auto count = oldest - undo_.begin() + 1; count > 0; --count) {
      history_bytes_ -= BytesOf(undo_.front());
      if (HoldsText(undo_.front())) Drop(std::move(undo_.front().other));
      undo_.pop_front();
    }
  }
  if (undo_.empty()) open_ = false;
}

bool TextDocument::CanUndo() const { return !undo_.empty(); }

bool TextDocument::CanRedo() const { return !redo_.empty(); }

std::optional<TextDocument::Change> TextDocument::Undo() { return Travel(undo_, redo_); }

std::optional<TextDocument::Change> TextDocument::Redo() { return Travel(redo_, undo_); }

std::optional<TextDocument::Change> TextDocument::Travel(std::deque<Step>& from,
                                                         std::deque<Step>& to) {
  if (from.empty()) return std::nullopt;
  open_ = false;
  to.emplace_back();  // room first, so that the move below cannot fail
  Step& step = from.back();
  const std::size_t held = BytesOf(step);
  Change change;
  if (step.matches) {
    try {
      // A step coming from the undo stack is in effect and must be reverted; one from the redo
      // stack must be applied.
      change = TakeMatches(step, &from == &undo_);
    } catch (...) {
      to.pop_back();
      throw;
    }
  } else if (step.same_text) {
    std::swap(code_page_, step.code_page);
    change = {0, 0, 0, false};
  } else if (step.whole) {
    // Both sizes are read before the swap, which exchanges the two stores.
    change = {0, store_.size(), step.other.size(), true};
    std::swap(store_, step.other);
    std::swap(code_page_, step.code_page);
  } else {
    BreakNotes taken;
    try {
      taken = store_.NotesTouched(step.offset, step.inserted.size());
      store_.Replace(step.offset, step.inserted.size(), step.removed, step.removed_notes);
    } catch (...) {
      to.pop_back();
      throw;
    }
    change = {step.offset, step.inserted.size(), step.removed.size(), false};
    // The bytes the step put back are now the ones it would take away.
    std::swap(step.removed, step.inserted);
    step.removed_notes = std::move(taken);
  }
  history_bytes_ = history_bytes_ - held + BytesOf(step);
  // The step now keeps the revision just left, so taking it back restores that number too.
  std::swap(revision_, step.revision);
  to.back() = std::move(step);
  from.pop_back();
  return change;
}

std::size_t TextDocument::HistoryBytes() const { return history_bytes_; }

}  // namespace kvt7
