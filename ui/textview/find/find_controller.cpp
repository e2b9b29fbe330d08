/*
 * Turns the bar's query into a matcher and drives it from two zero-interval timers, one adding up
 * the matches piece by piece, the other looking for the next or previous one. RestartCount resets
 * the tally and starts the first; Find starts a search, which ends in Found or ShowNotFound. Both
 * share the matcher, the start of the current match and its place in the count. A search that
 * steps from a counted match works out the new place from the old one; where no place can be
 * worked out, the count runs again with the match as its mark.
 */
#include "ui/textview/find/find_controller.h"

#include <QApplication>
#include <QTimerEvent>
#include <algorithm>

#include "ui/textview/model/busy_cursor.h"
#include "ui/textview/codecs/display_text.h"
#include "ui/textview/find/expression_matcher.h"
#include "ui/textview/find/plain_matcher.h"

namespace kvt7::ui {

namespace {

// A slice of work on the event loop: its time, and the time after which a
// long count or search shows its progress.
constexpr qint64 kSliceMs = 25;
constexpr qint64 kProgressAfterMs = 300;

}  // namespace

FindController::FindController(Host& host, QObject* parent) : QObject(parent), host_(host) {}

FindController::~FindController() = default;

// --- the pattern and its count

bool FindController::Prepare() {
  const Query query = host_.FindQuery();
  // The old matcher goes before the new query is looked at, so an empty or invalid pattern leaves
  // matcher_ null, which the other methods take as nothing to find. bad_regex_ lets Status tell
  // the two cases apart.
  matcher_.reset();
  bad_regex_ = false;
  if (query.text.isEmpty()) return false;
  if (query.regex) {
    auto expression = std::make_unique<ExpressionMatcher>(host_.FindCodec());
    if (!expression->SetPattern(query.text, query.match_case)) {
      bad_regex_ = true;
      return false;
    }
    matcher_ = std::move(expression);
  } else {
    FindOptions options;
    options.match_case = query.match_case;
    options.whole_words = query.whole_words;
    matcher_ = std::make_unique<PlainMatcher>(EncodeTyped(host_.FindCodec(), query.text),
                                              host_.FindCodePage(), options);
  }
  return true;
}

void FindController::QueryChanged(bool changed) {
  if (changed) {
    message_.clear();
    current_ = npos;
  }
  Prepare();
  // When `changed` is false, current_ is still set, so the new count takes it as its mark and can
  // give it a place again.
  RestartCount();
  if (changed) host_.MarksChanged();
}

void FindController::TextChanged() {
  if (!matcher_) return;
  current_ = npos;
  RestartCount();
}

void FindController::Close() {
  StopWork();
  matcher_.reset();
  current_ = npos;
}

void FindController::Stop() {
  StopWork();
  message_ = QStringLiteral("已停止");
  ShowStatus();
  // The message goes to the host once and is dropped, so the next ShowStatus reports the count
  // again.
  message_.clear();
}

void FindController::StopWork() {
  count_timer_.stop();
  search_timer_.stop();
  counting_ = false;
  searching_ = false;
  host_.HideFindProgress();
}

void FindController::RestartCount() {
  // This ends a running search as well as the old count.
  StopWork();
  counted_ = false;
  matches_ = 0;
  next_ = 0;
  index_ = 0;
  if (matcher_) {
    counting_ = true;
    count_clock_.start();
    // A zero interval fires again whenever the event loop has dealt with what is waiting, so input
    // gets its turn between slices.
    count_timer_.start(0, this);
  }
  ShowStatus();
}

void FindController::CountSlice() {
  QElapsedTimer clock;
  clock.start();
  const TextStore& text = host_.FindText();
  std::optional<double> fraction;
  // The time is checked between pieces only, so a slice may overrun by one piece. An empty text
  // skips the loop and counts as done at once, with no matches.
  while (clock.elapsed() < kSliceMs && next_ < text.size()) {
    const Matcher::Counted piece = matcher_->Count(text, next_, current_);
    // The place is relative to the piece, so the matches of earlier pieces are added, before this
    // piece's own go into matches_: place 1 after 40 matches gives 41. A place that is already
    // known is kept.
    if (piece.place > 0 && index_ == 0) index_ = matches_ + piece.place;
    matches_ += piece.matches;
    next_ = piece.next;
    fraction = piece.fraction;
  }
  counted_ = next_ >= text.size();
  if (counted_) {
    count_timer_.stop();
    counting_ = false;
    // The count and the search share one progress display; while a search runs, it is left to the
    // search.
    if (!searching_) host_.HideFindProgress();
  } else if (fraction && count_clock_.elapsed() > kProgressAfterMs) {
    host_.ShowFindProgress(QStringLiteral("正在计数"), *fraction);
  }
  ShowStatus();
}

QString FindController::Status() const {
  if (!message_.isEmpty()) return message_;
  if (bad_regex_) return QStringLiteral("表达式有误");
  if (!matcher_) return {};
  if (counted_ && matches_ == 0) return QStringLiteral("未找到");
  if (counted_) {
    // The place is shown only with a finished count, as the total beside it is not known earlier.
    return index_ > 0 && current_ != npos ? QStringLiteral("%1 / %2").arg(index_).arg(matches_)
                                          : QStringLiteral("共 %1 个").arg(matches_);
  }
  return QStringLiteral("正在计数… %1").arg(matches_);
}

void FindController::ShowStatus() { host_.ShowFindStatus(Status()); }

// --- next and previous

bool FindController::Find(bool backwards) {
  message_.clear();
  if (!matcher_ && !Prepare()) {
    ShowStatus();
    return false;
  }
  // Neither flag is set after Stop or Close, so a new find also brings the count back.
  if (!counting_ && !counted_) RestartCount();
  const auto [from, to] = host_.FindSelection();
  const bool on_match = SelectionIsMatch();
  // From the current match the next or previous one in the count is found;
  // from a match selected by hand its place is not known.
  const bool stepping = counted_ && index_ > 0 && on_match && from == current_;
  // With the match 10..13 selected, next starts at 13, so as not to find it again, and previous
  // takes matches that start before 10. When the selection is no match, next starts at its
  // beginning, so a match right there is found.
  StartSearch(backwards || !on_match ? from : to, backwards, stepping);
  return true;
}

void FindController::StartSearch(std::size_t from, bool backwards, bool stepping) {
  search_timer_.stop();
  searching_ = true;
  backwards_ = backwards;
  wrapped_ = false;
  stepping_ = stepping;
  search_from_ = from;
  search_at_ = from;
  search_done_ = 0;
  search_clock_.start();
  if (matcher_->Sliced()) {
    search_timer_.start(0, this);
  } else {
    // Without a time limit the search is over before Find returns.
    SearchSlice(-1);
  }
}

void FindController::SearchSlice(qint64 slice_ms) {
  // Forwards from where it began to the end, then from the start up to
  // there; backwards to the start, then from the end back to there.
  QElapsedTimer clock;
  clock.start();
  const TextStore& text = host_.FindText();
  const std::size_t size = text.size();
  std::optional<Span> found;
  bool everywhere = false;  // looked at every place
  while (!found && !everywhere && (slice_ms < 0 || clock.elapsed() < slice_ms)) {
    if (!backwards_) {
      const std::size_t end = wrapped_ ? search_from_ : size;
      if (search_at_ < end) {
        // Each slice starts where the last one ended. A match belongs to the slice it starts in,
        // even if it reaches past the end, so none is lost at a border.
        const std::size_t piece_end = matcher_->SliceEnd(text, search_at_, end);
        found = matcher_->First(text, search_at_, piece_end);
        search_done_ += piece_end - search_at_;
        search_at_ = piece_end;
      }
      if (!found && search_at_ >= end) {
        // The old value of wrapped_ is read before it is set: the first arrival at the end turns
        // the search round, the second ends it. From 70 in a text of 100 bytes it looks at
        // 70..100, then at 0..70.
        everywhere = wrapped_;
        wrapped_ = true;
        search_at_ = 0;
      }
    } else {
      const std::size_t begin = wrapped_ ? search_from_ : 0;
      if (search_at_ > begin) {
        // Backwards, search_at_ is the exclusive end of the slice, and moves down to the slice's
        // start.
        const std::size_t piece_start = matcher_->SliceStart(text, begin, search_at_);
        found = matcher_->Last(text, piece_start, search_at_);
        search_done_ += search_at_ - piece_start;
        search_at_ = piece_start;
      }
      if (!found && search_at_ <= begin) {
        everywhere = wrapped_;
        wrapped_ = true;
        search_at_ = size;
      }
    }
  }
  if (found || everywhere) {
    search_timer_.stop();
    searching_ = false;
    host_.HideFindProgress();
    if (found) {
      Found(*found);
    } else {
      ShowNotFound();
    }
  } else if (search_clock_.elapsed() > kProgressAfterMs) {
    host_.ShowFindProgress(
        QStringLiteral("正在查找"),
        std::min(1.0, static_cast<double>(search_done_) / static_cast<double>(size + 1)));
  }
}

void FindController::Found(Span match) {
  // The match found is the next or previous in the count when the search
  // started on the current match, the first or last when it went round;
  // else the count starts again to give it its place.
  std::size_t index = 0;
  if (!backwards_) {
    // From 3 of 120, next gives 4; going round forwards gives 1, which needs no finished count.
    // Going round backwards gives 120 only if the total is known. An index of 0 stands for an
    // unknown place.
    index = wrapped_ ? 1 : stepping_ ? index_ + 1 : 0;
  } else if (wrapped_) {
    index = counted_ ? matches_ : 0;
  } else if (stepping_ && index_ > 1) {
    index = index_ - 1;
  }
  SelectMatch(match, index);
  // This comes after SelectMatch, which sets current_, the mark the new count looks for.
  if (index == 0) RestartCount();
}

void FindController::SelectMatch(Span match, std::size_t index) {
  current_ = match.first;
  index_ = index;
  host_.ShowMatch(match);
  ShowStatus();
}

void FindController::ShowNotFound() {
  current_ = npos;
  message_ = QStringLiteral("未找到");
  ShowStatus();
  message_.clear();
}

bool FindController::SelectionIsMatch() const {
  const Span selected = host_.FindSelection();
  if (!matcher_ || selected.first >= selected.second) return false;
  return matcher_->IsMatch(host_.FindText(), selected,
                           [](Span, const Matcher::Groups*) { return false; });
}

std::string FindController::ReplacementFor(const Matcher::Groups* groups) const {
  const QString text = host_.FindReplacement();
  // Without groups the replacement is taken as typed. Either way it is encoded with the codec of
  // the text, like the pattern of a plain search.
  return EncodeTyped(host_.FindCodec(), groups != nullptr ? RowRegex::Expand(text, *groups) : text);
}

// --- replace

void FindController::ReplaceCurrent() {
  if (!matcher_ && !Prepare()) return ShowStatus();
  const Span selected = host_.FindSelection();
  std::string replacement;
  const bool on_match =
      selected.first < selected.second &&
      matcher_->IsMatch(host_.FindText(), selected, [&](Span, const Matcher::Groups* groups) {
        // The groups are handed to the visitor, so the replacement is built here, before the text
        // is edited.
        replacement = ReplacementFor(groups);
        return false;
      });
  if (!on_match) {
    Next();
    return;
  }
  host_.ReplaceMatch(selected, replacement);
  // The offset belonged to the text before the edit. Next then goes on from the selection the host
  // has now.
  current_ = npos;
  Next();
}

void FindController::ReplaceAll() {
  if (!matcher_ && !Prepare()) return ShowStatus();
  StopWork();
  std::size_t replaced = 0;
  {
    const BusyCursor busy;
    try {
      // The matches of an expression may differ, and so may their
      // replacements when they refer to its groups.
      const TextStore& text = host_.FindText();
      const bool expand = RowRegex::HasReferences(host_.FindReplacement());
      // Encoded once for all matches; only an expression whose replacement refers to groups needs
      // its own bytes for each match.
      const std::string fixed = ReplacementFor(nullptr);
      std::string own;
      std::string new_text;
      ReplaceAllBuilder builder(text, new_text);
      matcher_->ForEach(text, 0, text.size(), [&](Span match, const Matcher::Groups* groups) {
        if (expand && groups != nullptr) own = ReplacementFor(groups);
        builder.Add(match.first, match.second, expand && groups != nullptr ? own : fixed);
        return true;
      });
      ReplaceAllResult result = builder.Finish();
      replaced = result.count();
      // The number was read from `result` above, before it is moved away here. If the host refuses
      // the edit, nothing counts as replaced.
      if (replaced > 0 && !host_.ReplaceMatches(std::move(result), std::move(new_text))) {
        replaced = 0;
      }
    } catch (const std::exception&) {
      replaced = 0;
      QApplication::beep();  // out of memory or room: the text stays as it was
    }
  }
  current_ = npos;
  RestartCount();
  // Set after the restart and not cleared here, so it stays in the status while the new count
  // runs, until a find or a changed query clears it.
  message_ = replaced > 0 ? QStringLiteral("已替换 %1 处").arg(replaced) : QStringLiteral("未找到");
  ShowStatus();
}

// --- marks and slices

void FindController::MarksOf(std::size_t row, std::size_t from, std::size_t to,
                             std::vector<Span>& out) const {
  // Cleared first, so that a row has no marks when there is no matcher.
  out.clear();
  if (matcher_) matcher_->Marks(host_.FindText(), row, from, to, out);
}

void FindController::timerEvent(QTimerEvent* event) {
  if (event->timerId() == count_timer_.timerId()) {
    CountSlice();
  } else if (event->timerId() == search_timer_.timerId()) {
    SearchSlice(kSliceMs);
  } else {
    QObject::timerEvent(event);
  }
}

}  // namespace kvt7::ui
