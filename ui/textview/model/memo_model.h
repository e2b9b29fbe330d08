// The text box's model: the working text with its code page and capacity,
// the long work on it, and the one notice of what changed.
//
// MemoModel owns the document (a TextDocument), the code page its bytes are
// read in and the largest text it takes. Every change to the text goes
// through it and is told once, as a TextChange on Changed(): a hand edit,
// an undo or redo step, a whole replacement, a load's start, growth and end,
// the code page taken. The text box's view, its gutter, find and whatever
// follows the text later listen there and nowhere else.
//
// Long work (Open, Process, Export, reading the text in another code page)
// runs as jobs of one kind on one runner: slices on the event loop's thread
// (RunLongWork), a stop watched between them, what nothing waits for on
// threads beside it (InBackground). While a job runs the model is Busy():
// it takes no hand edit, no new text, no replace-all, no undo or redo, no
// reading in another code page and no other job, and says so on
// BusyChanged; it is the one place that decides this. The model is no widget:
// what it shows of a job (the progress) and where an Esc stops it come from
// a WorkView that the box sets; without one a job runs all the same.
#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/text_document.h"
#include "core/document/text_load.h"
#include "core/document/text_search.h"
#include "core/document/working_text.h"
#include "core/text/code_page.h"

namespace kvt7 {
// The conversion's settings and rules, known here by name only: the text
// box, which sees this header, knows nothing of the conversion.
struct TStepSettings;
struct TStepRules;
}  // namespace kvt7

namespace kvt7::ui {

class MemoModel;

// What changed in the text, told once per change.
struct TextChange {
  enum class Kind : std::uint8_t {
    kEdit,           // bytes [at, at + removed) became [at, at + inserted)
    kReplacing,      // the whole text is about to be replaced (nothing changed yet)
    kReplaced,       // the whole text was replaced (a replacement, a whole undo step)
    kLoadStarted,    // a load put an empty text in place
    kGrown,          // a load appended to the text, which had `at` bytes
    kLoadEnded,      // a load ended: its text is in place, or the same text was there
    kLoadAbandoned,  // a load was stopped or failed: the previous text and code page are back
    kCodePage,       // the bytes are read in the model's code page from now on
  };
  Kind kind = Kind::kEdit;
  std::size_t at = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
  // kEdit: where a caret that made the change stands after it (npos: no
  // byte changed, a step of the code page alone).
  std::size_t caret = std::string::npos;
  // The longest row of the text now in place (start, size), when it was
  // found as the rows were indexed (kReplaced, kCodePage, kGrown).
  std::optional<std::pair<std::size_t, std::size_t>> longest;

  bool whole() const { return kind != Kind::kEdit; }
};

// The working-text operations of the box, as the commands and the tests
// name them: the model's, forwarded.
class TMemoLines final {
 public:
  explicit TMemoLines(MemoModel& model) : model_(model) {}

  bool LoadFromFile(const std::string& name);
  std::size_t LineCount() const;
  std::string_view Line(std::size_t i) const;
  bool SetText(std::string_view text);
  bool SetText(std::string&& text);
  bool SetText(const char* text) { return SetText(std::string_view(text)); }
  bool SetText(PreparedText&& text);
  bool SaveToFile(const std::string& name) const;
  std::string_view Text() const;

 private:
  MemoModel& model_;
};

// How the model's runner cuts a job: the largest budget of a slice, and
// how long a job runs before its progress is shown. The defaults are the
// model's own; a smaller budget cuts a small text's work into many slices.
struct ModelWorkLimits {
  std::size_t max_budget = std::size_t{256} << 20;
  int progress_after_ms = 300;
};

class MemoModel final : public QObject, private WorkingText::Observer {
  Q_OBJECT
 public:
  // The largest text the model takes by default. It needs about one byte of
  // memory per byte of text plus four per line, and keeps the text before
  // the last Open or Process for undo.
  static constexpr std::size_t kCapacity = std::size_t{2} << 30;

  // What a job shows and where it is stopped: the box's side of the work.
  class WorkView {
   public:
    // The job's progress (0..1) with what it does; hidden at its end.
    virtual void ShowProgress(const QString& text, double fraction) = 0;
    virtual void HideProgress() = 0;
    // The window whose close, or an Esc to anything in it, stops the job;
    // the window an object lies in (null: none).
    virtual QObject* StopWindow() const = 0;
    virtual QObject* WindowOf(QObject* watched) const = 0;

   protected:
    ~WorkView() = default;
  };

  using WorkLimits = ModelWorkLimits;

  explicit MemoModel(std::size_t capacity = kCapacity, const WorkLimits& limits = {});
  ~MemoModel() override;

  void SetWorkView(WorkView* view) { view_ = view; }

  TMemoLines& Lines() { return lines_; }
  const TMemoLines& Lines() const { return lines_; }
  const TextStore& store() const { return doc_.store(); }
  TextStore& store() { return doc_.store(); }
  std::size_t capacity() const { return capacity_; }

  // --- the working text: a WorkingText over the document, with the
  // model's code page and capacity
  std::size_t LineCount() const;
  // Line i without its break, whole; valid until the text changes.
  std::string_view Line(std::size_t i) const;
  // The whole text as bytes; valid until the text changes.
  std::string_view Text() const;
  // Replaces the whole text (breaks normalised). Returns false, leaving the
  // text and what shows it untouched, when the text equals what the model
  // holds or while a job runs. Fails with EInvalidOperation.
  bool SetText(std::string_view text);
  // The same for a text that can be taken over without a copy when its
  // breaks are already CR LF (the converted text).
  bool SetText(std::string&& text);
  // The same for a text made ready in steps, in the model's code page.
  bool SetText(PreparedText&& text);

  // --- the code page
  // GBK (936) or UTF-8, taken from a file's bytes when it is opened.
  // SetCodePage reads the same bytes in the other encoding and leaves them
  // as they are; it decides how a replacement's breaks are found.
  void SetCodePage(CodePage cp);
  CodePage code_page() const { return code_page_; }
  // The text read again in `cp` (ReadInCodePage in text_load.h), as long
  // work and one undo step that brings the previous text and code page back.
  enum class Switch : std::uint8_t { kSwitched, kRefused, kStopped, kTooLarge, kFailed };
  // kRefused: already in `cp`, or busy; kTooLarge: over the capacity;
  // kFailed: out of memory. The text stays as it was unless kSwitched.
  Switch SwitchCodePage(CodePage cp);

  // --- edits and the history
  // One hand edit at [from, to), as part of an undo group of `kind`.
  enum class Edited : std::uint8_t { kDone, kBusy, kNoRoom };
  Edited Edit(std::size_t from, std::size_t to, std::string_view bytes,
              TextDocument::EditKind kind);
  // One step of the history; false when there was none or while busy.
  bool Undo();
  bool Redo();
  // Every match replaced as one undo step (find's replace-all); false, the
  // text untouched, while a job runs.
  bool ReplaceMatches(ReplaceAllResult&& matches, std::string&& new_text);
  // The next edit starts a new group.
  void EndGroup() { doc_.EndGroup(); }
  void ClearHistory() { doc_.ClearHistory(); }
  bool CanUndo() const { return doc_.CanUndo(); }
  bool CanRedo() const { return doc_.CanRedo(); }
  // Bytes of the text's store and its undo history; of the history alone.
  std::size_t MemoryUsed() const { return store().MemoryUsed() + doc_.HistoryBytes(); }
  std::size_t HistoryBytes() const { return doc_.HistoryBytes(); }
  // The state of the text: a new number for every change, the number of a
  // state an undo or redo returns to (TextDocument::Revision).
  std::uint64_t Revision() const { return doc_.Revision(); }

  // --- the jobs
  // Open: the file's bytes in place of the text, breaks normalised, the
  // code page taken from them; one undo step brings the previous text back.
  // The text grows as it is read (kLoadStarted, kGrown, then kLoadEnded).
  // Returns false, the text and its history as they were (kLoadAbandoned),
  // when it is stopped. Fails with EFOpenError, EReadError or
  // EInvalidOperation; the text then stays.
  bool Open(const std::string& name);
  // Process: the text converted by `settings` and `rules`, its breaks and
  // rows made ready, all as long work, then put in place as one undo step.
  // Returns false, the text as it was, when it is stopped. `beside`, if
  // given, is work over the lines before they are replaced (a check of where
  // the blocks go), called with a budget until it returns nullopt on a
  // thread of its own beside the conversion, over the same unchanged text;
  // the text is replaced only once it is done, and a stop stops it too.
  // What it throws ends the work and goes to the caller.
  bool Process(const TStepSettings& settings);
  bool Process(const TStepSettings& settings, const TStepRules& rules,
               const std::function<std::optional<double>(std::size_t budget)>& beside = {});
  // Export: exactly the text's bytes written to `name`. Returns false when
  // it is stopped, the target then untouched and the temporary file removed
  // (at once, or as soon as the system has finished writing it to the
  // disk). Fails with EFCreateError or EWriteError.
  bool Export(const std::string& name);

  // The runner. `slice` is called with a budget of bytes, does about that
  // much and returns how far the work got (0..1), or nullopt once it is
  // done. The budget is tuned so that a slice takes about 30 ms: between
  // slices the window repaints, moves and takes input. Work that runs longer
  // than 300 ms shows its progress with `text`; Esc anywhere in the window,
  // the window's close or Stop() stop it before the next slice. Returns true
  // when the work is done, false when it was stopped; what a slice throws
  // ends the work and goes to the caller. One work at a time: false at once
  // while another runs. `direct_ms`: for so long slices run one after
  // another before the event loop is let in (short work then never needs
  // it); a load that shows its first rows at once passes 0.
  using WorkSlice = std::function<std::optional<double>(std::size_t budget)>;
  bool RunLongWork(const QString& text, const WorkSlice& slice, int direct_ms = 25);
  bool Busy() const { return work_.running; }
  // Whether the model takes an edit or a job now: none runs. For what a view
  // shows ahead (a drop's cursor); the edits and the jobs refuse on their own.
  bool TakesWork() const { return !work_.running; }
  // Runs `command`, which reads the text and changes it or starts a job
  // through the model, when no job runs; returns false, `command` not run,
  // while one runs. A command of several steps (a text being composed put in
  // before an undo, a replace-all's matches found and then replaced, a file
  // named and then opened) is so taken or refused whole.
  bool WhenIdle(const std::function<void()>& command);
  // Moves the text's gap toward its end by `budget` bytes at most, ahead of
  // work that reads the whole text as one run of bytes; true once it is there.
  bool GapToEnd(std::size_t budget);
  // Stops the running work before its next slice; false when none runs.
  bool Stop();
  // From now on the running work goes on to its end and a stop is not
  // taken: a save whose file is being put in the target's place.
  void CommitLongWork() { work_.committed = true; }
  bool LongWorkCommitted() const { return work_.running && work_.committed; }
  // Something large that a job gave up, freed on a thread of its own.
  template <class T>
  void ReleaseLater(T&& what) {
    // The work, and what it holds, ends on the thread.
    InBackground([held = std::make_shared<std::decay_t<T>>(std::forward<T>(what))] {});
  }
  // The limits of the jobs from the next one on (a box's model is made
  // with the box, with the model's own).
  void SetWorkLimits(const WorkLimits& limits) { limits_ = limits; }

 signals:
  // The one notice of every change to the text.
  void Changed(const kvt7::ui::TextChange& change);
  // A job started (true) or ended (false).
  void BusyChanged(bool busy);
  // A slice of the running job is done, and the job got as far as
  // `fraction` (0..1); the job goes on after the listeners return.
  void SliceDone(double fraction);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  // Reading the text may move its gap: the store is the model's own.
  WorkingText Working(WorkingText::Observer* observer) const;
  void Notify(const TextChange& change) { emit Changed(change); }
  void NotifyWhole(TextChange::Kind kind);
  bool Step(std::optional<TextDocument::Change> (TextDocument::*step)());
  // Writes the text to `name` in slices, its flush and its putting in place
  // on a thread (model_export.cpp).
  bool SaveInSteps(const std::string& name);

  void CodePageTaken(CodePage cp) override;
  void Replacing() override;
  void Replaced() override;

  // Work beside the event loop, on a thread of its own: what the system
  // takes long to do and nothing waits for (an export's flush, giving back
  // a large text's memory, removing a stopped export's temporary file).
  // Each thread is joined once it has ended; the model's end waits for all.
  struct BackgroundJob;
  void InBackground(std::function<void()> work);
  void ReapBackground(bool wait);
  // A text the history let go of: a large one's memory is given back on a
  // thread (the system takes 0.1 s per GB for it).
  void ReleaseInBackground(TextStore&& store);

  struct WorkState {
    bool running = false;
    bool stop = false;
    bool committed = false;  // the work runs to its end: stops are not taken
  } work_;
  WorkLimits limits_;
  std::vector<std::shared_ptr<BackgroundJob>> background_;  // shared: the type is incomplete here
  QBasicTimer reap_background_;
  WorkView* view_ = nullptr;

  std::size_t capacity_;
  CodePage code_page_ = CodePage::kGbk936;
  TextDocument doc_;
  TMemoLines lines_{*this};
  // What the working text's Replaced() is told as, and whether it was heard.
  TextChange::Kind replaced_as_ = TextChange::Kind::kReplaced;
  std::optional<std::pair<std::size_t, std::size_t>> replaced_longest_;
  bool replaced_ = false;
};

}  // namespace kvt7::ui
