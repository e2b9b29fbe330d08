// Find and replace over the box's text: the pattern, the count of its
// matches and the search, both in slices on the event loop, the current
// match with its place in the count, the marks on the rows drawn, replace
// one and replace all. The box is its Host: it gives the text, what the bar
// asks and the selection, and shows what find did; the bar only asks and
// shows.
//
// The count runs in slices of about 25 ms, so that typing in the box or the
// bar is never held up by it; after 300 ms an expression's count shows its
// progress in the bar. Plain bytes are searched at once; an expression in
// slices too, with the bar's progress display and Esc to stop. A
// replacement for an expression may hold its groups (\1, $1).
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/document/text_search.h"
#include "core/document/text_store.h"
#include "core/text/code_page.h"
#include "ui/textview/codecs/display_codec.h"
#include "ui/textview/find/matcher.h"

namespace kvt7::ui {

class FindController final : public QObject {
 public:
  using Span = Matcher::Span;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // What the bar asks for.
  struct Query {
    QString text;
    bool match_case = false;
    bool whole_words = false;
    bool regex = false;
  };

  class Host {
   public:
    virtual ~Host() = default;
    virtual const TextStore& FindText() const = 0;
    virtual const DisplayCodec& FindCodec() const = 0;
    virtual CodePage FindCodePage() const = 0;
    virtual Query FindQuery() const = 0;
    virtual QString FindReplacement() const = 0;
    // The selection, [from, to).
    virtual Span FindSelection() const = 0;
    // Selects `match` and scrolls it into view.
    virtual void ShowMatch(Span match) = 0;
    // The status beside the text to find ("3 / 120", "未找到").
    virtual void ShowFindStatus(const QString& status) = 0;
    virtual void ShowFindProgress(const QString& text, double fraction) = 0;
    virtual void HideFindProgress() = 0;
    // The marks changed: the rows are drawn again.
    virtual void MarksChanged() = 0;
    // Replaces `match` by `bytes`, as a hand edit would.
    virtual void ReplaceMatch(Span match, const std::string& bytes) = 0;
    // Replaces every match as one undo step; false when the box takes no
    // edits now. May throw (out of memory): the text then stays.
    virtual bool ReplaceMatches(ReplaceAllResult&& matches, std::string&& new_text) = 0;
  };

  explicit FindController(Host& host, QObject* parent = nullptr);
  ~FindController() override;

  // The pattern of the bar again (it changed, or the code page did): the
  // current match forgotten when `changed`, the count started again.
  void QueryChanged(bool changed = true);
  // The text changed: the count no longer holds.
  void TextChanged();
  // The bar was closed: nothing is looked for until it asks again.
  void Close();
  // Stops the count and the search, saying so.
  void Stop();

  // The match after the selection (after the selected match) / before the
  // selection, from the other end of the text when there is none; it is
  // selected and shown. False when there is nothing to find (the status
  // says why).
  bool Next() { return Find(false); }
  bool Previous() { return Find(true); }
  // Replaces the selected match and selects the next one (selects the next
  // match when none is selected).
  void ReplaceCurrent();
  // Replaces every match as one undo step; the count goes to the status.
  void ReplaceAll();

  // There is something to find.
  bool Active() const { return matcher_ != nullptr; }
  // The count or a search still runs in slices.
  bool Busy() const { return counting_ || searching_; }
  // The count so far, whether it is done, and the current match's place in
  // it (0: not known).
  std::size_t Matches() const { return matches_; }
  bool Counted() const { return counted_; }
  std::size_t Place() const { return index_; }
  QString Status() const;
  void ShowStatus();
  // Matches to mark in a row, within [from, to) of the text.
  void MarksOf(std::size_t row, std::size_t from, std::size_t to, std::vector<Span>& out) const;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  bool Prepare();
  void StopWork();
  void RestartCount();
  void CountSlice();
  bool Find(bool backwards);
  void StartSearch(std::size_t from, bool backwards, bool stepping);
  // Runs the search for at most `slice_ms` (negative: to its end).
  void SearchSlice(qint64 slice_ms);
  void Found(Span match);
  void ShowNotFound();
  void SelectMatch(Span match, std::size_t index);
  bool SelectionIsMatch() const;
  std::string ReplacementFor(const Matcher::Groups* groups) const;

  Host& host_;
  std::unique_ptr<Matcher> matcher_;  // null: nothing to find
  bool bad_regex_ = false;
  // The count: matches before `next_`.
  bool counting_ = false;
  bool counted_ = false;
  std::size_t next_ = 0;
  std::size_t matches_ = 0;
  QElapsedTimer count_clock_;
  QBasicTimer count_timer_;
  // The selected match and its place in the count (0: not known yet).
  std::size_t current_ = npos;
  std::size_t index_ = 0;
  // A search from `search_from_` to one end of the text, then round from
  // the other end back to it: the direction, whether it has gone round, the
  // next place to look at (backwards: the end of the next slice), the bytes
  // looked at, and whether the selection was the current match (the found
  // one is then the next or previous in the count).
  bool searching_ = false;
  bool backwards_ = false;
  bool wrapped_ = false;
  bool stepping_ = false;
  std::size_t search_from_ = 0;
  std::size_t search_at_ = 0;
  std::size_t search_done_ = 0;
  QElapsedTimer search_clock_;
  QBasicTimer search_timer_;
  QString message_;  // shown instead of the count until the next change
};

}  // namespace kvt7::ui
