// Find, replace and go to line: the bar asks, find (FindController) runs it
// on the text, the box shows what it did.
#include <QApplication>
#include <QScrollBar>
#include <QTimerEvent>
#include <algorithm>

#include "ui/textview/model/busy_cursor.h"
#include "ui/textview/codecs/display_text.h"
#include "ui/textview/memo.h"
#include "ui/textview/status_line.h"

namespace kvt7::ui {

// --- the bar's place: rows at the bottom of the viewport

void TMemo::UpdateMargins() {
  const int bar = bar_->WantedHeight() + StripHeight() + status_->WantedHeight();
  setViewportMargins(gutter_width_, 0, 0, bar);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), gutter_width_, viewport()->height());
  PlaceBar();
  UpdateScrollBars();
}

void TMemo::PlaceBar() {
  PlaceStrip();
  const QRect area = contentsRect();
  const QRect view = viewport()->geometry();
  // Below the viewport: the strip, the bar, and the status line at the very
  // bottom.
  const int bar_top = view.bottom() + 1 + StripHeight();
  status_->Place(QRect(area.left(), bar_top + bar_->WantedHeight(), view.right() + 1 - area.left(),
                       status_->WantedHeight()));
  if (bar_->isHidden()) return;
  bar_->setGeometry(area.left(), bar_top, view.right() + 1 - area.left(),
                    bar_->sizeHint().height());
}

// --- showing the bar

// The selection as text to find, when it lies within one row; else empty,
// and the bar keeps the text it has.
QString TMemo::SelectedRowText() const {
  const auto [from, to] = sel_.Range();
  if (from == to || RowOf(from) != RowOf(to)) return {};
  std::string bytes;
  store().CopyTo(from, to - from, bytes);
  return DecodeText(*codec_, bytes, EscapeAs::kPrivateUse);
}

void TMemo::ShowFind() {
  CommitPreedit();
  bar_->ShowFind(false, SelectedRowText());
}

void TMemo::ShowReplace() {
  CommitPreedit();
  bar_->ShowFind(true, SelectedRowText());
}

void TMemo::ShowGoToLine() {
  CommitPreedit();
  bar_->ShowGoTo(static_cast<std::int64_t>(RowOf(caret())) + 1);
}

// --- next, previous and replace: run by find

bool TMemo::FindBusy() const { return find_.Busy(); }

void TMemo::FindNext() {
  if (find_.Next()) return;
  if (bar_->mode() == MemoBar::Mode::kHidden) ShowFind();
  find_.ShowStatus();
}

void TMemo::FindPrevious() {
  if (find_.Previous()) return;
  if (bar_->mode() == MemoBar::Mode::kHidden) ShowFind();
  find_.ShowStatus();
}

void TMemo::ReplaceCurrent() { find_.ReplaceCurrent(); }

void TMemo::ReplaceAllMatches() {
  // The text being composed goes in first, and only when the model takes
  // the replacement.
  model_.WhenIdle([this] {
    CommitPreedit();
    find_.ReplaceAll();
  });
}

// --- what find asks of the box

FindController::Query TMemo::FindQuery() const {
  return {bar_->FindText(), bar_->MatchCase(), bar_->WholeWords(), bar_->RegularExpression()};
}

QString TMemo::FindReplacement() const { return bar_->ReplaceText(); }

void TMemo::ShowMatch(Span match) {
  sel_.Select(match.first, match.first);
  MoveCaret(match.second, true);
  // Show the match near the middle when it is off the screen.
  QScrollBar* v = verticalScrollBar();
  const std::size_t row = RowOf(match.first);
  const auto first = static_cast<std::size_t>(v->value());
  if (row < first || row >= first + static_cast<std::size_t>(std::max(1, VisibleRows()))) {
    v->setValue(static_cast<int>(row) - VisibleRows() / 2);
  }
  Repaint();
}

void TMemo::ShowFindStatus(const QString& status) {
  if (bar_->mode() == MemoBar::Mode::kFind || bar_->mode() == MemoBar::Mode::kReplace) {
    bar_->SetStatus(status);
  }
}

void TMemo::ShowFindProgress(const QString& text, double fraction) {
  bar_->ShowProgress(text, fraction);
}

void TMemo::HideFindProgress() { bar_->HideProgress(); }

void TMemo::ReplaceMatch(Span match, const std::string& bytes) {
  Edit(match.first, match.second, bytes, TextDocument::EditKind::kSeparate);
}

bool TMemo::ReplaceMatches(ReplaceAllResult&& matches, std::string&& new_text) {
  const int top = verticalScrollBar()->value();
  const std::size_t at = caret();
  if (!model_.ReplaceMatches(std::move(matches), std::move(new_text))) return false;
  // The model told the change (FollowChange); the view goes back to where it was.
  verticalScrollBar()->setValue(top);
  const std::size_t place = std::min(at, store().size());
  SetSelection(place, place);
  return true;
}

// --- go to line

bool TMemo::GoToLine(std::int64_t line) {
  CommitPreedit();
  const std::size_t lines = std::max<std::size_t>(1, Lines().LineCount());
  const std::int64_t wanted = line;
  line = std::clamp<std::int64_t>(line, 1, static_cast<std::int64_t>(lines));
  const auto row = static_cast<std::size_t>(line - 1);
  MoveCaret(RowStart(row), false);
  verticalScrollBar()->setValue(static_cast<int>(row) - VisibleRows() / 2);
  Repaint();
  const bool in_range = wanted == line;
  if (bar_->mode() == MemoBar::Mode::kGoTo) {
    bar_->SetStatus(in_range ? QString()
                             : QStringLiteral("共 %1 行，已转到第 %2 行").arg(lines).arg(line));
  }
  return in_range;
}

}  // namespace kvt7::ui
