// Find, replace and go to line: the bar asks, the box runs it on its text.
//
// Plain text is found as bytes: the text typed in the bar is encoded as
// typed text is, and TextFinder keeps matches on character boundaries. The
// count of all matches runs in slices on the event loop, each within about
// 30 ms, so that typing in the box or the bar is never held up by it. An
// expression is matched over each row's characters (RowRegex: as UTF-8 by
// PCRE2, or as UTF-16 by QRegularExpression) and mapped back to byte
// offsets; counting it and searching it run in slices too, with the bar's
// progress display and Esc to stop. A replacement for an expression may hold its groups (\1, $1).
#include <QApplication>
#include <QScrollBar>
#include <QTimerEvent>
#include <algorithm>

#include "ui/textview/busy_cursor.h"
#include "ui/textview/codecs/display_text.h"
#include "ui/textview/memo.h"
#include "ui/textview/status_line.h"

namespace kvt7::ui {

namespace {

// A slice of work on the event loop: its time, and the time after which a
// long count or search shows its progress.
constexpr qint64 kSliceMs = 25;
constexpr qint64 kProgressAfterMs = 300;
// The bytes of rows an expression is matched over between two looks at the
// clock.
constexpr std::size_t kSliceBytes = std::size_t{512} << 10;

}  // namespace

// --- the bar's place: rows at the bottom of the viewport

void TMemo::UpdateMargins() {
  const int bar = bar_->WantedHeight() + status_->WantedHeight();
  setViewportMargins(gutter_width_, 0, 0, bar);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), gutter_width_, viewport()->height());
  PlaceBar();
  UpdateScrollBars();
}

void TMemo::PlaceBar() {
  const QRect area = contentsRect();
  const QRect view = viewport()->geometry();
  // The status line at the very bottom, below the bar.
  status_->Place(QRect(area.left(), view.bottom() + 1 + bar_->WantedHeight(),
                       view.right() + 1 - area.left(), status_->WantedHeight()));
  if (bar_->isHidden()) return;
  bar_->setGeometry(area.left(), view.bottom() + 1, view.right() + 1 - area.left(),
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

// --- the pattern and its count

bool TMemo::PrepareFind() {
  const QString text = bar_->FindText();
  find_.active = false;
  find_.bad_regex = false;
  find_.finder.reset();
  find_.use_regex = bar_->RegularExpression();
  if (text.isEmpty()) return false;
  if (find_.use_regex) {
    if (!find_.regex.SetPattern(text, bar_->MatchCase())) {
      find_.bad_regex = true;
      return false;
    }
  } else {
    FindOptions options;
    options.match_case = bar_->MatchCase();
    options.whole_words = bar_->WholeWords();
    find_.finder.emplace(EncodeTyped(*codec_, text), code_page_, options);
  }
  find_.active = true;
  return true;
}

bool TMemo::FindBusy() const { return find_.counting || find_.searching; }

void TMemo::StopFindWork() {
  count_timer_.stop();
  search_timer_.stop();
  find_.counting = false;
  find_.searching = false;
  bar_->HideProgress();
}

void TMemo::RestartCount() {
  StopFindWork();
  find_.counted = false;
  find_.matches = 0;
  find_.next = 0;
  find_.index = 0;
  if (!find_.active) {
    ShowFindStatus();
    return;
  }
  find_.counting = true;
  find_.count_clock.start();
  count_timer_.start(0, this);
  ShowFindStatus();
}

void TMemo::CountSlice() {
  QElapsedTimer clock;
  clock.start();
  const TextStore& text = store();
  if (!find_.use_regex) {
    // Bytes up to the current match are counted on their own, so that the
    // match's place in the count is known.
    while (clock.elapsed() < kSliceMs && find_.next < text.size()) {
      std::size_t budget = find_.budget;
      const bool before_current = find_.current != TextFinder::npos && find_.next <= find_.current;
      if (before_current && find_.next == find_.current && find_.index == 0) {
        find_.index = find_.matches + 1;
      }
      if (before_current && find_.current - find_.next < budget) {
        budget = std::max<std::size_t>(1, find_.current - find_.next);
      }
      QElapsedTimer piece;
      piece.start();
      const TextFinder::Count count = find_.finder->CountFrom(text, find_.next, budget);
      // A slice that ends on the current match leaves `next` on it, and the
      // next turn gives its place. A slice whose last match runs over it
      // does not: the current match overlaps a counted one and has no place
      // in the count.
      find_.matches += count.matches;
      find_.next = count.next;
      const qint64 took = piece.elapsed();
      if (took < 5 && find_.budget < (std::size_t{16} << 20)) find_.budget *= 2;
      if (took > 20 && find_.budget > (std::size_t{1} << 20)) find_.budget /= 2;
    }
    if (find_.next >= text.size()) find_.counted = true;
  } else {
    const std::size_t rows = text.RowCount();
    while (clock.elapsed() < kSliceMs && find_.next < rows) {
      const std::size_t end = SliceEnd(find_.next, rows);
      std::size_t place = 0;
      const std::size_t count =
          find_.regex.Count(text, *codec_, find_.next, end, find_.current, place);
      if (place > 0 && find_.index == 0) find_.index = find_.matches + place;
      find_.matches += count;
      find_.next = end;
    }
    if (find_.next >= rows) find_.counted = true;
    if (!find_.counted && find_.count_clock.elapsed() > kProgressAfterMs) {
      bar_->ShowProgress(QStringLiteral("正在计数"),
                         static_cast<double>(find_.next) / static_cast<double>(rows));
    }
  }
  if (find_.counted) {
    count_timer_.stop();
    find_.counting = false;
    if (!find_.searching) bar_->HideProgress();
  }
  ShowFindStatus();
}

void TMemo::ShowFindStatus() {
  QString status;
  if (!find_.message.isEmpty()) {
    status = find_.message;
  } else if (find_.bad_regex) {
    status = QStringLiteral("表达式有误");
  } else if (!find_.active) {
    status.clear();
  } else if (find_.counted && find_.matches == 0) {
    status = QStringLiteral("未找到");
  } else if (find_.counted) {
    status = find_.index > 0 && find_.current != TextFinder::npos
                 ? QStringLiteral("%1 / %2").arg(find_.index).arg(find_.matches)
                 : QStringLiteral("共 %1 个").arg(find_.matches);
  } else {
    status = QStringLiteral("正在计数… %1").arg(find_.matches);
  }
  if (bar_->mode() == MemoBar::Mode::kFind || bar_->mode() == MemoBar::Mode::kReplace) {
    bar_->SetStatus(status);
  }
}

// --- next and previous

void TMemo::SelectMatch(std::size_t from, std::size_t to, std::size_t index) {
  find_.current = from;
  find_.index = index;
  sel_.Select(from, from);
  MoveCaret(to, true);
  // Show the match near the middle when it is off the screen.
  QScrollBar* v = verticalScrollBar();
  const std::size_t row = RowOf(from);
  const auto first = static_cast<std::size_t>(v->value());
  if (row < first || row >= first + static_cast<std::size_t>(std::max(1, VisibleRows()))) {
    v->setValue(static_cast<int>(row) - VisibleRows() / 2);
  }
  Repaint();
  ShowFindStatus();
}

void TMemo::StartExpressionSearch(std::size_t from, bool backwards) {
  StopFindWork();
  find_.searching = true;
  find_.backwards = backwards;
  find_.wrapped = false;
  find_.search_from = from;
  find_.search_row = backwards ? RowOf(from) + 1 : RowOf(from);
  find_.search_done = 0;
  find_.search_clock.start();
  search_timer_.start(0, this);
  if (!find_.counted) {
    find_.counting = true;
    count_timer_.start(0, this);
  }
}

void TMemo::ShowNotFound() {
  find_.current = TextFinder::npos;
  find_.message = QStringLiteral("未找到");
  ShowFindStatus();
  find_.message.clear();
}

void TMemo::FindNext() {
  find_.message.clear();
  if (!find_.active && !PrepareFind()) {
    if (bar_->mode() == MemoBar::Mode::kHidden) ShowFind();
    ShowFindStatus();
    return;
  }
  if (!find_.counting && !find_.counted) RestartCount();
  const auto [sel_from, sel_to] = sel_.Range();
  const std::size_t from = SelectionIsMatch() ? sel_to : sel_from;
  if (find_.use_regex) {
    StartExpressionSearch(from, false);
    return;
  }
  const TextFinder& finder = *find_.finder;
  const bool stepping = find_.counted && find_.index > 0 && SelectionIsMatch();
  std::size_t at = finder.Next(store(), from);
  bool wrapped = false;
  if (at == TextFinder::npos) {
    at = finder.Next(store(), 0);
    wrapped = true;
  }
  if (at == TextFinder::npos) {
    ShowNotFound();
    return;
  }
  const std::size_t index = wrapped ? 1 : stepping ? find_.index + 1 : 0;
  SelectMatch(at, at + finder.size(), stepping || wrapped ? index : 0);
  if (!stepping && !wrapped) RestartCount();
}

void TMemo::FindPrevious() {
  find_.message.clear();
  if (!find_.active && !PrepareFind()) {
    if (bar_->mode() == MemoBar::Mode::kHidden) ShowFind();
    ShowFindStatus();
    return;
  }
  const auto [sel_from, sel_to] = sel_.Range();
  (void)sel_to;
  if (find_.use_regex) {
    StartExpressionSearch(sel_from, true);
    return;
  }
  const TextFinder& finder = *find_.finder;
  const bool stepping = find_.counted && find_.index > 0 && SelectionIsMatch();
  std::size_t at = finder.Previous(store(), sel_from);
  bool wrapped = false;
  if (at == TextFinder::npos) {
    at = finder.Previous(store(), store().size());
    wrapped = true;
  }
  if (at == TextFinder::npos) {
    ShowNotFound();
    return;
  }
  std::size_t index = 0;
  if (wrapped && find_.counted) index = find_.matches;
  if (!wrapped && stepping && find_.index > 1) index = find_.index - 1;
  SelectMatch(at, at + finder.size(), index);
  if (index == 0) RestartCount();
}

void TMemo::SearchSlice() {
  // One slice of a search for the expression: forwards from the caret to
  // the end, then from the start up to the caret; backwards from the caret
  // to the start, then from the end back to the caret's row.
  QElapsedTimer clock;
  clock.start();
  const TextStore& text = store();
  const std::size_t rows = text.RowCount();
  const std::size_t from = find_.search_from;
  const std::size_t start_row = RowOf(from);
  std::optional<Span> found;
  bool everywhere = false;  // looked at every row
  while (!found && !everywhere && clock.elapsed() < kSliceMs) {
    if (!find_.backwards) {
      const std::size_t last = find_.wrapped ? start_row + 1 : rows;
      const std::size_t end = SliceEnd(find_.search_row, last);
      find_.regex.ForEach(text, *codec_, find_.search_row, end, find_.wrapped ? 0 : from,
                          [&](Span match, const RowRegex::Match&) {
                            if (find_.wrapped && match.first >= from) {
                              everywhere = true;  // round to where it began
                            } else {
                              found = match;
                            }
                            return false;
                          });
      find_.search_done += end - find_.search_row;
      find_.search_row = end;
      if (end == last && !found) {
        everywhere = everywhere || find_.wrapped;
        find_.wrapped = true;
        find_.search_row = 0;
      }
    } else {
      const std::size_t first = find_.wrapped ? start_row : 0;
      const std::size_t begin = SliceStart(find_.search_row, first);
      // The last match of the slice that lies before the caret.
      find_.regex.ForEach(text, *codec_, begin, find_.search_row, 0,
                          [&](Span match, const RowRegex::Match&) {
                            if (!find_.wrapped && match.first >= from) return false;
                            found = match;
                            return true;
                          });
      find_.search_done += find_.search_row - begin;
      find_.search_row = begin;
      if (begin == first && !found) {
        everywhere = find_.wrapped;
        find_.wrapped = true;
        find_.search_row = rows;
      }
    }
  }
  if (found) {
    // The count starts again, so that the match found gets its place even
    // when a running count has gone past its row.
    SelectMatch(found->first, found->second, 0);
    RestartCount();
    return;
  }
  if (everywhere) {
    const bool counting = find_.counting;
    StopFindWork();
    ShowNotFound();
    if (counting) {
      find_.counting = true;
      count_timer_.start(0, this);
    }
    return;
  }
  if (find_.search_clock.elapsed() > kProgressAfterMs) {
    bar_->ShowProgress(
        QStringLiteral("正在查找"),
        std::min(1.0, static_cast<double>(find_.search_done) / static_cast<double>(rows + 1)));
  }
}

std::size_t TMemo::SliceEnd(std::size_t row, std::size_t last) const {
  const std::size_t limit = std::min(store().size(), RowStart(row) + kSliceBytes);
  return std::min(std::max(RowOf(limit), row + 1), last);
}

std::size_t TMemo::SliceStart(std::size_t end, std::size_t first) const {
  const std::size_t at = RowStart(end - 1);
  const std::size_t row = RowOf(at > kSliceBytes ? at - kSliceBytes : 0) + 1;
  return std::max(std::min(row, end - 1), first);
}

std::string TMemo::ReplacementFor(const RowRegex::Match* match) const {
  const QString text = bar_->ReplaceText();
  return EncodeTyped(*codec_, match != nullptr ? RowRegex::Expand(text, *match) : text);
}

bool TMemo::SelectionIsMatch() const {
  const auto [from, to] = sel_.Range();
  if (!find_.active || from >= to) return false;
  if (!find_.use_regex)
    return to - from == find_.finder->size() && find_.finder->MatchesAt(store(), from);
  bool is_match = false;
  const Span selected{from, to};  // a lambda cannot capture the bindings themselves
  const std::size_t row = RowOf(from);
  find_.regex.ForEach(store(), *codec_, row, row + 1, from,
                      [&](Span match, const RowRegex::Match&) {
                        is_match = match == selected;
                        return false;
                      });
  return is_match;
}

// --- replace

void TMemo::ReplaceCurrent() {
  if (!find_.active && !PrepareFind()) return ShowFindStatus();
  if (!SelectionIsMatch()) return FindNext();
  const auto [from, to] = sel_.Range();
  std::string replacement = ReplacementFor(nullptr);
  if (find_.use_regex) {
    const Span selected{from, to};
    const std::size_t row = RowOf(from);
    find_.regex.ForEach(store(), *codec_, row, row + 1, from,
                        [&](Span match, const RowRegex::Match& groups) {
                          if (match == selected) replacement = ReplacementFor(&groups);
                          return false;
                        });
  }
  Edit(from, to, replacement, TextDocument::EditKind::kSeparate);
  find_.current = TextFinder::npos;
  FindNext();
}

void TMemo::ReplaceAllMatches() {
  if (work_.running) return;
  if (!find_.active && !PrepareFind()) return ShowFindStatus();
  CommitPreedit();
  StopFindWork();
  const std::string replacement = ReplacementFor(nullptr);
  std::size_t replaced = 0;
  const int top = verticalScrollBar()->value();
  const std::size_t at = caret();
  {
    const BusyCursor busy;
    try {
      std::string new_text;
      if (!find_.use_regex) {
        ReplaceAllResult result = FindAndReplaceAll(store(), *find_.finder, replacement, new_text);
        replaced = result.count();
        if (replaced > 0) doc_.ReplaceMatches(std::move(result), std::move(new_text));
      } else {
        // The matches of an expression differ in size, and so may their
        // replacements: each is kept with what it held for the undo step.
        const bool groups = RowRegex::HasReferences(bar_->ReplaceText());
        ReplaceAllResult result;
        std::string held;
        std::string own;
        std::size_t copied = 0;
        find_.regex.ForEach(store(), *codec_, 0, store().RowCount(), 0,
                            [&](Span match, const RowRegex::Match& found) {
                              store().CopyTo(copied, match.first - copied, new_text);
                              held.clear();
                              store().CopyTo(match.first, match.second - match.first, held);
                              if (groups) own = ReplacementFor(&found);
                              const std::string& replaced_by = groups ? own : replacement;
                              new_text += replaced_by;
                              result.Add(match.first, held, replaced_by);
                              copied = match.second;
                              return true;
                            });
        store().CopyTo(copied, store().size() - copied, new_text);
        replaced = result.count();
        if (replaced > 0) doc_.ReplaceMatches(std::move(result), std::move(new_text));
      }
    } catch (const std::exception&) {
      replaced = 0;
      QApplication::beep();  // out of memory or room: the text stays as it was
    }
  }
  if (replaced > 0) {
    AfterChange(0, 0, 0, true);
    verticalScrollBar()->setValue(top);
    const std::size_t place = std::min(at, store().size());
    SetSelection(place, place);
  }
  find_.current = TextFinder::npos;
  RestartCount();
  find_.message =
      replaced > 0 ? QStringLiteral("已替换 %1 处").arg(replaced) : QStringLiteral("未找到");
  ShowFindStatus();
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

// --- marks of the matches on the rows drawn

void TMemo::MarksOf(std::size_t row, std::size_t from, std::size_t to,
                    std::vector<Span>& out) const {
  out.clear();
  if (!find_.active || bar_->isHidden()) return;
  if (!find_.use_regex) {
    const TextFinder& finder = *find_.finder;
    const std::size_t start = RowStart(row);
    const std::size_t begin = from > start + finder.size() ? from - finder.size() + 1 : start;
    finder.ForEach(store(), begin, to, [&](std::size_t at) {
      out.emplace_back(at, at + finder.size());
      return true;
    });
    return;
  }
  // An expression is matched over the whole row: rows too long to decode
  // at each paint are not marked.
  if (RowEnd(row) - RowStart(row) > RowLayout::kLongRow) return;
  find_.regex.ForEach(store(), *codec_, row, row + 1, RowStart(row),
                      [&](Span match, const RowRegex::Match&) {
                        if (match.second > from && match.first < to) out.push_back(match);
                        return match.first < to;
                      });
}

}  // namespace kvt7::ui
