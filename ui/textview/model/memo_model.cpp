// The model's text: its edits and history, its code page, its replacements,
// each told once on Changed().
#include "ui/textview/model/memo_model.h"

#include <algorithm>
#include <exception>

#include "core/document/working_text.h"
#include "ui/textview/model/busy_cursor.h"

namespace kvt7::ui {

MemoModel::MemoModel(std::size_t capacity, const WorkLimits& limits)
    : limits_(limits), capacity_(capacity) {
  doc_.SetRelease([this](TextStore&& text) { ReleaseInBackground(std::move(text)); });
}

MemoModel::~MemoModel() { ReapBackground(true); }

WorkingText MemoModel::Working(WorkingText::Observer* observer) const {
  return WorkingText(const_cast<TextDocument&>(doc_), code_page_, capacity_, observer);
}

void MemoModel::NotifyWhole(TextChange::Kind kind) {
  TextChange change;
  change.kind = kind;
  Notify(change);
}

// --- the working text's replacements

void MemoModel::CodePageTaken(CodePage cp) { SetCodePage(cp); }

void MemoModel::Replacing() { NotifyWhole(TextChange::Kind::kReplacing); }

void MemoModel::Replaced() {
  replaced_ = true;
  TextChange change;
  change.kind = replaced_as_;
  change.longest = replaced_longest_;
  Notify(change);
}

std::size_t MemoModel::LineCount() const { return Working(nullptr).LineCount(); }

std::string_view MemoModel::Line(std::size_t i) const { return Working(nullptr).Line(i); }

std::string_view MemoModel::Text() const { return Working(nullptr).Text(); }

bool MemoModel::SetText(std::string_view text) {
  if (Busy()) return false;
  const BusyCursor busy;
  return Working(this).ReplaceText(text);
}

bool MemoModel::SetText(std::string&& text) {
  if (Busy()) return false;
  const BusyCursor busy;
  return Working(this).ReplaceText(std::move(text));
}

bool MemoModel::SetText(PreparedText&& text) {
  if (Busy()) return false;
  const BusyCursor busy;
  // The longest row was found as the rows were indexed: it is not looked
  // for again over all rows.
  replaced_longest_ = text.LongestRow();
  try {
    const bool replaced = Working(this).ReplaceText(std::move(text));
    replaced_longest_.reset();
    return replaced;
  } catch (...) {
    replaced_longest_.reset();
    throw;
  }
}

// --- the code page

void MemoModel::SetCodePage(CodePage cp) {
  doc_.SetCodePage(cp);
  if (cp == code_page_) return;
  code_page_ = cp;
  NotifyWhole(TextChange::Kind::kCodePage);
}

MemoModel::Switch MemoModel::SwitchCodePage(CodePage cp) {
  if (cp == code_page_ || Busy()) return Switch::kRefused;
  NotifyWhole(TextChange::Kind::kReplacing);
  // The text's bytes as the file had them are put together at once (one
  // copy); their breaks are normalised and their rows indexed as long work,
  // which a stop leaves as it was.
  std::optional<PreparedText> reading;
  std::optional<std::pair<std::size_t, std::size_t>> longest;
  bool same = false;
  try {
    {
      const BusyCursor busy;
      reading.emplace(ReadInCodePage(store(), cp));
    }
    PreparedText& text = *reading;
    const bool done = RunLongWork(QStringLiteral("正在转换编码"),
                                  [&](std::size_t budget) -> std::optional<double> {
                                    if (text.Step(budget)) return std::nullopt;
                                    return text.Fraction();
                                  });
    if (!done) {
      ReleaseLater(std::move(reading));
      return Switch::kStopped;
    }
    if (text.size() > capacity_) {
      ReleaseLater(std::move(reading));
      return Switch::kTooLarge;
    }
    const BusyCursor busy;
    same = text.size() == store().size() && text.Text() == store().Text();
    // The longest row was found as the rows were indexed.
    longest = text.LongestRow();
    std::optional<TextStore> fresh;
    if (!same) fresh.emplace(text.TakeStore());
    doc_.SwitchCodePage(cp, std::move(fresh));
  } catch (const std::exception&) {
    return Switch::kFailed;  // out of memory: the text stays as it was
  }
  code_page_ = cp;
  TextChange change;
  change.kind = TextChange::Kind::kCodePage;
  change.longest = longest;
  Notify(change);
  if (!same) {
    change.kind = TextChange::Kind::kReplaced;
    Notify(change);
  }
  return Switch::kSwitched;
}

// --- edits and the history

MemoModel::Edited MemoModel::Edit(std::size_t from, std::size_t to, std::string_view bytes,
                                  TextDocument::EditKind kind) {
  // The text is being read or replaced by long work: edits wait until it ends.
  if (Busy()) return Edited::kBusy;
  if (from > to) std::swap(from, to);
  if (store().size() - (to - from) + bytes.size() > capacity_) return Edited::kNoRoom;
  try {
    doc_.Edit(from, to - from, bytes, kind);
  } catch (const std::exception&) {
    return Edited::kNoRoom;  // out of memory or room: the text stays as it was
  }
  TextChange change;
  change.at = from;
  change.removed = to - from;
  change.inserted = bytes.size();
  change.caret = from + bytes.size();
  Notify(change);
  return Edited::kDone;
}

bool MemoModel::Undo() { return Step(&TextDocument::Undo); }

bool MemoModel::Redo() { return Step(&TextDocument::Redo); }

bool MemoModel::Step(std::optional<TextDocument::Change> (TextDocument::*step)()) {
  if (Busy()) return false;
  const std::optional<TextDocument::Change> done = (doc_.*step)();
  if (!done) return false;
  // A whole-text step brings its code page back with its text.
  SetCodePage(doc_.code_page());
  TextChange change;
  change.kind = done->whole ? TextChange::Kind::kReplaced : TextChange::Kind::kEdit;
  change.at = done->offset;
  change.removed = done->removed;
  change.inserted = done->inserted;
  // A step of the code page alone changes no byte and leaves the caret.
  if (done->removed + done->inserted > 0) change.caret = done->offset + done->inserted;
  Notify(change);
  return true;
}

bool MemoModel::ReplaceMatches(ReplaceAllResult&& matches, std::string&& new_text) {
  if (Busy()) return false;
  doc_.ReplaceMatches(std::move(matches), std::move(new_text));
  NotifyWhole(TextChange::Kind::kReplaced);
  return true;
}

bool MemoModel::GapToEnd(std::size_t budget) {
  return store().MoveGapToward(store().size(), std::max<std::size_t>(budget, 1));
}

// --- the working-text operations

bool TMemoLines::LoadFromFile(const std::string& name) { return model_.Open(name); }
std::size_t TMemoLines::LineCount() const { return model_.LineCount(); }
std::string_view TMemoLines::Line(std::size_t i) const { return model_.Line(i); }
bool TMemoLines::SetText(std::string_view text) { return model_.SetText(text); }
bool TMemoLines::SetText(std::string&& text) { return model_.SetText(std::move(text)); }
bool TMemoLines::SetText(PreparedText&& text) { return model_.SetText(std::move(text)); }
bool TMemoLines::SaveToFile(const std::string& name) const { return model_.Export(name); }
std::string_view TMemoLines::Text() const { return model_.Text(); }

}  // namespace kvt7::ui
