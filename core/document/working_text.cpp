/*
 * Forwards whole-text loads, replacements and line reads to one TextDocument, owned or borrowed,
 * and never edits part of a text. Every replacement passes through Adopt, while a load runs
 * StartLoad, then StepLoad until it returns true, then FinishLoad, or AbandonLoad to give up. Both
 * paths tell the observer before the old text goes, and a store's std::length_error leaves as
 * EInvalidOperation.
 */
#include "core/document/working_text.h"

#include <stdexcept>
#include <utility>

#include "core/files/errors.h"
#include "core/text/line_breaks.h"

namespace kvt7 {

WorkingText::WorkingText(CodePage cp, std::size_t capacity)
    : code_page_(cp),
      capacity_(capacity),
      own_(std::make_unique<TextDocument>()),
      document_(own_.get()) {}

WorkingText::WorkingText(TextDocument& document, CodePage cp, std::size_t capacity,
                         Observer* observer)
    : code_page_(cp), capacity_(capacity), document_(&document), observer_(observer) {}

WorkingText::~WorkingText() = default;

void WorkingText::StartLoad(TextLoad& load) {
  if (observer_ != nullptr) observer_->Replacing();
  document_->BeginLoad(load.Room());
  // The store is fetched only after BeginLoad, so the load begins on the store that BeginLoad has
  // put in place.
  load.Begin(document_->store());
}

bool WorkingText::StepLoad(TextLoad& load, std::size_t budget) {
  try {
    return load.Step(budget, document_->store());
  } catch (const std::length_error&) {
    throw EInvalidOperation();
  }
}

CodePage WorkingText::FinishLoad(TextLoad& load) {
  const CodePage cp = load.code_page();
  document_->SetCodePage(cp);
  const bool changed = document_->EndLoad();
  // A text of its own has no undo: the previous text goes at once.
  if (own_ != nullptr) document_->ClearHistory();
  // Taken even when the text came out unchanged, since later replacements are prepared in this
  // code page.
  code_page_ = cp;
  if (observer_ != nullptr) {
    observer_->CodePageTaken(cp);
    if (changed) observer_->Replaced();
  }
  return cp;
}

void WorkingText::AbandonLoad() { document_->AbandonLoad(); }

std::size_t WorkingText::LineCount() const {
  const TextStore& store = document_->store();
  if (store.empty()) return 0;
  // "A CR LF B CR LF" has three rows, the last one empty, and counts as two lines.
  return store.RowCount() - (EndsWithBreak() ? 1 : 0);
}

std::string_view WorkingText::Line(std::size_t i) const {
  TextStore& store = document_->store();
  const std::size_t start = store.RowStart(i);
  return store.Text().substr(start, store.RowEnd(i) - start);
}

bool WorkingText::ReplaceText(std::string_view text) {
  if (text.size() > capacity_) throw EInvalidOperation();
  return ReplaceText(PreparedText(std::string(text), code_page_));
}

bool WorkingText::ReplaceText(std::string&& text) {
  if (text.size() > capacity_) throw EInvalidOperation();
  return ReplaceText(PreparedText(std::move(text), code_page_));
}

bool WorkingText::ReplaceText(PreparedText&& prepared) {
  while (!prepared.Step(std::string::npos)) {
  }
  return Adopt(prepared);
}

bool WorkingText::Adopt(PreparedText& prepared) {
  // Checked again after normalising, which can lengthen a text: three bytes with a lone LF become
  // four.
  if (prepared.size() > capacity_ || prepared.size() > TextStore::kMaxSize) {
    throw EInvalidOperation();
  }
  TextStore& store = document_->store();
  // Sizes are compared first, so texts of different length are told apart without Text() moving
  // the gap.
  if (store.size() == prepared.size() && store.Text() == prepared.Text()) return false;
  if (observer_ != nullptr) observer_->Replacing();
  try {
    document_->ReplaceAll(prepared.TakeStore());
  } catch (const std::length_error&) {
    throw EInvalidOperation();
  }
  // A text of its own has no undo: the previous text goes at once.
  if (own_ != nullptr) document_->ClearHistory();
  if (observer_ != nullptr) observer_->Replaced();
  return true;
}

std::string_view WorkingText::Text() const { return document_->store().Text(); }

bool WorkingText::EndsWithBreak() const {
  const TextStore& store = document_->store();
  const std::size_t n = store.size();
  // The size test comes first because n - 2 would wrap round for a shorter text.
  return n >= 2 && store.At(n - 2) == '\r' && store.At(n - 1) == '\n';
}

}  // namespace kvt7
