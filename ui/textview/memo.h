// The multi-line text box that holds the working text.
//
// The box keeps the working text as bytes in a gap buffer (TextDocument) with
// its rows indexed, and lays out only the rows on the screen: opening,
// processing and scrolling cost about the same for a short program and for a
// program of hundreds of megabytes or a single line of tens of megabytes.
// Bytes are shown through a lossless display codec (GBK by default); a byte
// the codec cannot read is drawn as a small box with its hex value, and every
// byte the user does not edit is written back exactly. One row per line of
// the text, never wrapped, both scroll bars always shown, line numbers in a
// gutter at the left. Enter inserts CR LF and Tab moves the focus on.
// Lines() offers the working-text operations on what the box holds at the
// moment of the call, hand edits included.
//
// TMemo is the shell that owns the box's parts and wires them to Qt's events:
//   SelectionState (selection_state.h)  the caret, anchor, kept x, composed text
//   key table (key_map.h)               key sequences -> named commands
//   RowPainter (row_painter.h)          one row, drawn in phases
//   MemoGutter (gutter.h)               line numbers, beside the viewport
//   clipboard data (memo_clipboard.h)   text and bytes for copy, paste, drops
//   MemoAccessible (memo_accessible.h)  what assistive tools read
//   display text (codecs/display_text.h) bytes -> text, typed text -> bytes
//   RowLayout (row_layout.h)            where a row's characters stand
//   MemoBar (memo_bar.h)                find, replace, go to line, progress
//   find and replace (memo_find.cpp)    what the bar asks, run on the text
//   view settings (view_settings.h)     preferences kept for the next start
//   MemoStatusLine (status_line.h)      file, caret, lines, blocks, encoding
//   MemoZoom (memo_zoom.h)              Ctrl+wheel, Ctrl++, Ctrl+-, Ctrl+0
//
// G-code is coloured on the rows being drawn, from their drawn bytes only
// (gcode_spans.h); a context-menu switch turns the colours off. Step blocks
// that a processed text holds (step_blocks.h) are looked for when the text
// has not changed for a moment, never per keystroke, and shown in the
// gutter; the context menu removes them as one undo step.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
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

#include "core/convert/step_blocks.h"
#include "core/text/code_page.h"
#include "core/text/gcode_spans.h"
#include "core/document/text_document.h"
#include "core/document/text_load.h"
#include "core/document/working_text.h"
#include "core/document/text_search.h"
#include "ui/textview/codecs/display_codec.h"
#include "ui/textview/gutter.h"
#include "ui/textview/key_map.h"
#include "ui/textview/memo_bar.h"
#include "ui/textview/row_layout.h"
#include "ui/textview/row_regex.h"
#include "ui/textview/selection_state.h"

class QMenu;
class QMimeData;

namespace kvt7::ui {

class RowPainter;
struct PaintedRun;
class TMemo;
class MemoStatusLine;
class MemoZoom;

// The working-text operations of the box. The commands use only these: a
// WorkingText over the box's document, with its code page and capacity, the
// box following each whole-text replacement.
class TMemoLines final : private WorkingText::Observer {
 public:
  explicit TMemoLines(TMemo& memo) : memo_(memo) {}

  // Replaces the whole text with the file's bytes, breaks normalised, the
  // code page taken from them; one undo step brings the previous text back.
  // Runs as the box's long work (TMemo::RunLongWork): returns false, the
  // text and its history as they were, when it is stopped. Fails with
  // EFOpenError, EReadError or EInvalidOperation; the text then stays.
  bool LoadFromFile(const std::string& name);
  std::size_t LineCount() const;
  // Line i without its break, whole; valid until the text changes.
  std::string_view Line(std::size_t i) const;
  // Replaces the whole text (breaks normalised). Returns false, leaving the box
  // untouched with its caret, selection and scroll position, when the text
  // equals what the box holds. Fails with EInvalidOperation.
  bool SetText(std::string_view text);
  // The same for a text that can be taken over without a copy when its
  // breaks are already CR LF (the converted text).
  bool SetText(std::string&& text);
  bool SetText(const char* text) { return SetText(std::string_view(text)); }
  // The same for a text made ready in steps, in the box's code page.
  bool SetText(PreparedText&& text);
  // Writes exactly the text's bytes, as the box's long work: returns false
  // when it is stopped, the target then untouched and the temporary file
  // removed (at once, or as soon as the system has finished writing it to
  // the disk). Fails with EFCreateError or EWriteError.
  bool SaveToFile(const std::string& name) const;
  // The whole text as bytes; valid until the text changes.
  std::string_view Text() const;

 private:
  // The box's text as a working text, telling `observer` of replacements.
  WorkingText Working(Observer* observer) const;
  void CodePageTaken(CodePage cp) override;
  void Replacing() override;
  void Replaced() override;

  TMemo& memo_;
  bool replaced_ = false;  // Replaced() was heard
};

class TMemo : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // The largest text the box takes. The box needs about one byte of memory
  // per byte of text plus four per line, and keeps the text before the last
  // Open or Process for undo.
  static constexpr std::size_t kCapacity = std::size_t{2} << 30;

  explicit TMemo(QWidget* parent = nullptr, std::size_t capacity = kCapacity);
  ~TMemo() override;

  TMemoLines& Lines() { return lines_; }
  const TMemoLines& Lines() const { return lines_; }

  // The text as the box shows it, rows joined by '\n'.
  QString toPlainText() const;
  // Replaces the whole text by typed text (encoded, breaks normalised).
  void setPlainText(const QString& text);
  // Adds a row of text at the end, as a new line.
  void appendPlainText(const QString& text);
  void clear();
  void selectAll();

  // Caret and selection as byte offsets into the text; the selection runs
  // between the anchor and the caret.
  std::size_t CaretPosition() const { return sel_.caret(); }
  std::size_t SelectionAnchor() const { return sel_.anchor(); }
  bool HasSelection() const { return sel_.HasSelection(); }
  void SetSelection(std::size_t anchor, std::size_t caret);
  std::string SelectedBytes() const;

  // The 1-based line from which step blocks will follow; the gutter marks
  // those lines.
  void SetStepStartLine(std::int64_t line);
  std::int64_t StepStartLine() const { return step_start_line_; }

  // G-code colours; on unless the stored view setting says off. The context
  // menu's switch also stores the choice.
  void SetColoursOn(bool on);
  bool ColoursOn() const { return colours_on_; }

  // The step blocks the text holds from the earliest line on, found now if
  // the text changed since they were last looked for. The box looks for them
  // itself once the text rests, a slice of lines per turn of the event loop;
  // LookingForStepBlocks() tells whether it has yet to finish.
  const std::optional<StepBlocks>& FoundStepBlocks();
  bool LookingForStepBlocks() const { return step_blocks_stale_; }
  // Whether a very long row's width is still being measured (its range
  // grows meanwhile).
  bool MeasuringLongRow() const { return long_row_measure_.has_value(); }
  // Removes the step blocks as one whole-text undo step: from the step start
  // line when they start there, else from the earliest line; says which in a
  // Notice. Returns false, the text untouched, when there are none.
  bool DeleteStepBlocks();

  // Tests: the runs of text the next paints draw are appended to `runs`
  // (null: none are kept).
  void SetPaintProbe(std::vector<PaintedRun>* runs) { paint_probe_ = runs; }

  // The code page the box reads its bytes in: GBK (936) or UTF-8, taken
  // from a file's bytes when it is opened. SetCodePage shows the same bytes
  // in the other encoding and leaves them as they are; it decides how typed
  // text is encoded and how a replacement's breaks are found.
  void SetCodePage(CodePage cp);
  // What the context menu's encoding does: the text read again in `cp`
  // (ReadInCodePage in text_load.h): its bytes as they would have been
  // loaded in that code page, its breaks found by that code page's rule,
  // as one undo step that brings the previous text and code page back. A
  // text just opened becomes the file opened in `cp`. Returns false, the
  // text untouched, when the box already reads in `cp`, while long work
  // runs, or when the text would exceed the capacity (said in a Notice).
  bool SwitchCodePage(CodePage cp);
  CodePage code_page() const { return code_page_; }
  const DisplayCodec& codec() const { return *codec_; }

  // The state of the text: a new number for every change, the number of a
  // state an undo or redo returns to (TextDocument::Revision).
  std::uint64_t Revision() const { return doc_.Revision(); }
  // The status line at the box's bottom (status_line.h) and the zoom of the
  // text (memo_zoom.h).
  MemoStatusLine* StatusLine() const { return status_; }
  MemoZoom* Zoom() const { return zoom_; }

  // Forgets the undo history (the design's starting text is not undone).
  void ClearUndoHistory() { doc_.ClearHistory(); }
  bool CanUndo() const { return doc_.CanUndo(); }
  bool CanRedo() const { return doc_.CanRedo(); }

  // For tests and the benchmarks: the row at the top, the gutter's width
  // (the gutter stands left of the viewport), the caret's rectangle in
  // viewport coordinates, the box's memory use.
  std::size_t FirstVisibleRow() const;
  int GutterWidth() const { return gutter_width_; }
  QRect CaretRect() const;
  // Bytes of the text's store and its undo history; of the history alone.
  std::size_t MemoryUsed() const;
  std::size_t HistoryBytes() const { return doc_.HistoryBytes(); }
  // The text offset of a point of the viewport.
  std::size_t OffsetAt(QPoint viewport_point);
  // The viewport point of a text offset (top left of its character).
  QPoint PointOf(std::size_t offset);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Long work on the text (a load, a replacement, a save), run in slices on
  // the event loop's thread: `slice` is called with a budget of bytes, does
  // about that much and returns how far the work got (0..1), or nullopt
  // once it is done. The budget is tuned so that a slice takes about 30 ms:
  // between slices the window repaints, moves and takes input. Work that
  // runs longer than 300 ms shows its progress in the bar with `text`; Esc
  // anywhere in the window, a click on the progress or the window's close
  // stop it before the next slice. Meanwhile the text takes no edits (they
  // are refused quietly) and LongWorkChanged tells the window to disable
  // what would conflict. Returns true when the work is done, false when it
  // was stopped; what a slice throws ends the work and goes to the caller.
  // One work at a time: false at once while another runs.
  // `direct_ms`: for so long slices run one after another before the event
  // loop is let in (short work then never needs it); a load that shows its
  // first rows at once passes 0.
  using WorkSlice = std::function<std::optional<double>(std::size_t budget)>;
  bool RunLongWork(const QString& text, const WorkSlice& slice, int direct_ms = 25);
  // Moves the text's gap toward its end by `budget` bytes at most, ahead of
  // work that reads the whole text as one run of bytes (a text edited in
  // its middle would otherwise move it all in one go); true once it is
  // there.
  bool GapToEnd(std::size_t budget);
  bool LongWorkRunning() const { return work_.running; }
  // Stops the running work before its next slice.
  void StopLongWork() { work_.stop = true; }
  // From now on the running work goes on to its end and a stop is not
  // taken: a save whose file is being put in the target's place.
  void CommitLongWork() { work_.committed = true; }
  bool LongWorkCommitted() const { return work_.running && work_.committed; }
  // Something large that a command gave up, freed on a thread of its own.
  template <class T>
  void ReleaseLater(T&& what) {
    // The work, and what it holds, ends on the thread.
    InBackground([held = std::make_shared<std::decay_t<T>>(std::forward<T>(what))] {});
  }
  // Tests: the largest budget of a slice, the time before the progress is
  // shown, and a probe called after every slice with its fraction.
  void SetWorkLimits(std::size_t max_budget, int progress_after_ms) {
    work_.max_budget = max_budget;
    work_.progress_after_ms = progress_after_ms;
  }
  void SetWorkProbe(std::function<void(double)> probe) { work_.probe = std::move(probe); }

  // The bar at the bottom of the box (find, replace, go to line, progress).
  MemoBar* Bar() const { return bar_; }
  // Whether the count of the matches, or a search for a regular
  // expression, is still running in slices.
  bool FindBusy() const;

 public slots:
  // Find (Ctrl+F) and replace (Ctrl+H): the bar, with the selection as the
  // text to find when it lies within a row.
  void ShowFind();
  void ShowReplace();
  // The match after the caret / before the selection, from the other end
  // of the text when there is none; it is selected and shown.
  void FindNext();
  void FindPrevious();
  // Replaces the selected match and selects the next one (selects the next
  // match when none is selected).
  void ReplaceCurrent();
  // Replaces every match as one undo step; the count goes to the bar.
  void ReplaceAllMatches();
  // Go to line (Ctrl+G): the bar's line field.
  void ShowGoToLine();
  // Puts the caret at the start of 1-based `line` and shows that line near
  // the middle. A line outside the text is clamped to the first or last
  // line; returns false then.
  bool GoToLine(std::int64_t line);
  void Undo();
  void Redo();
  void Cut();
  void Copy() const;
  void Paste();
  void DeleteSelection();

 signals:
  // The text changed (typed, replaced, undone).
  void TextChanged();
  void CaretMoved();
  void CodePageChanged(kvt7::CodePage cp);
  // Long work started (true) or ended (false).
  void LongWorkChanged(bool running);
  // Something the user is to be told, as a notice (the step blocks removed).
  void Notice(const QString& text);
  // The context menu is being made: the window adds its entries at its top.
  void ContextMenuMade(QMenu* menu);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class TMemoLines;
  friend class MemoAccessible;
  friend class MemoStatusLine;

  // --- the text (memo.cpp)
  TextStore& store() { return doc_.store(); }
  const TextStore& store() const { return doc_.store(); }
  // One hand edit at [from, to), with the caret after the inserted bytes.
  void Edit(std::size_t from, std::size_t to, std::string_view bytes, TextDocument::EditKind kind);
  void InsertTyped(const QString& text, TextDocument::EditKind kind);
  // Undo or Redo: one step of the history, the caret after what it inserted.
  void Step(std::optional<TextDocument::Change> (TextDocument::*step)());
  void AfterChange(std::size_t at, std::size_t removed, std::size_t inserted, bool whole);
  std::size_t RowOf(std::size_t offset) const { return store().RowOf(offset); }
  std::size_t RowStart(std::size_t row) const { return store().RowStart(row); }
  std::size_t RowEnd(std::size_t row) const { return store().RowEnd(row); }
  RowReader ReaderOf(std::size_t row) const;
  std::size_t caret() const { return sel_.caret(); }
  // x of the text's start in the viewport (the gutter stands left of it).
  static constexpr double kTextLeft = 3;

  // --- places of characters and caret movement (memo_caret.cpp)
  std::size_t NextChar(std::size_t offset) const;
  std::size_t PrevChar(std::size_t offset) const;
  std::size_t NextWord(std::size_t offset) const;
  std::size_t PrevWord(std::size_t offset) const;
  std::pair<std::size_t, std::size_t> WordAt(std::size_t offset) const;
  double XOf(std::size_t offset) const;
  std::size_t OffsetInRowAt(std::size_t row, double x) const;
  void MoveCaret(std::size_t offset, bool extend);
  void EnsureCaretVisible();
  int VisibleRows() const;

  // --- keys (memo_keys.cpp)
  void Run(EditCommand command);
  std::size_t TargetOf(Motion motion) const;
  void MoveVertically(Motion motion, bool extend);
  void DeleteTowards(Motion motion);
  void InsertBreak();

  // Shows the text in `cp` (the codec, the layout, find, the step blocks).
  void ShowInCodePage(CodePage cp);

  // --- the view (memo_view.cpp)
  void UpdateMetrics();
  void UpdateScrollBars();
  void UpdateGutterWidth();
  // The widest row widens the horizontal range.
  void MeasureLongestRow();
  // The row that starts at `start` and holds `size` bytes widens it.
  void WidenToRow(std::size_t start, std::size_t size);
  // A longest row of many megabytes is measured a piece per turn of the
  // event loop (half a second for 64 MiB at once), the range growing as it
  // goes; any change to the text ends the measure where it got.
  void MeasureLongRowInTurns(std::size_t start, std::size_t size);
  void MeasureLongRowPiece();
  void StopMeasuringLongRow();
  // A load appended to the text, which had `size` bytes; `longest` is the
  // longest row so far (start and size in bytes), found as the rows were
  // indexed: the line numbers, the scroll range and what is shown follow.
  void TextGrown(std::size_t size, std::pair<std::size_t, std::size_t> longest);
  void Repaint();  // the viewport and the gutter
  void PaintRow(RowPainter& painter, std::size_t row, double y, std::vector<Cell>& cells);
  GutterRows RowsOfGutter() const;
  // The G-code spans of a row's drawn cells into spans_; the count.
  std::size_t SpansOf(std::size_t row, const std::vector<Cell>& cells);
  // The step blocks are to be looked for again once the text rests.
  void StepBlocksStale(bool whole);
  void RestartBlink();

  // --- clipboard (memo_clipboard.cpp), menu (memo_mouse.cpp), input method
  // (memo_input_method.cpp)
  QMimeData* MimeOf(std::size_t from, std::size_t to) const;
  std::string BytesOf(const QMimeData& mime) const;
  // Inserts pasted or dropped data at `at` as a step of its own.
  void InsertAt(std::size_t at, const QMimeData& mime);
  QMenu* CreateContextMenu();
  void AddGcodeEntries(QMenu* menu);
  void CommitPreedit();

  // --- the bar and find (memo_find.cpp)
  using Span = std::pair<std::size_t, std::size_t>;  // [from, to) in the text
  void UpdateMargins();
  void PlaceBar();
  // The pattern of the bar: the finder of its bytes, or its expression;
  // false when there is nothing to find.
  bool PrepareFind();
  void RestartCount();
  void CountSlice();
  void SearchSlice();
  void StopFindWork();
  QString SelectedRowText() const;
  // Starts the search for the expression from `from`, in slices on the event
  // loop, with its count when the matches are not counted yet.
  void StartExpressionSearch(std::size_t from, bool backwards);
  // The bar says that nothing was found.
  void ShowNotFound();
  void ShowFindStatus();
  // Selects [from, to), scrolls it into view, and takes it as the current
  // match with its place in the count (0: not known).
  void SelectMatch(std::size_t from, std::size_t to, std::size_t index);
  // The end of a slice of rows from `row` on (about kSliceBytes), at most
  // `last`; the start of one that ends before `end`, at least `first`.
  std::size_t SliceEnd(std::size_t row, std::size_t last) const;
  std::size_t SliceStart(std::size_t end, std::size_t first) const;
  // The replacement's bytes for a match: the bar's replacement, with the
  // groups of an expression's match put in.
  std::string ReplacementFor(const RowRegex::Match* match) const;
  // The plain or expression match that starts at the selection, if the
  // selection is one.
  bool SelectionIsMatch() const;
  // Matches to mark in a row, within [from, to) of the text.
  void MarksOf(std::size_t row, std::size_t from, std::size_t to, std::vector<Span>& out) const;

  // --- long work (memo_work.cpp)
  bool SaveInSteps(const std::string& name);
  // Work beside the event loop, on a thread of its own: what the system
  // takes long to do and nothing waits for (an export's flush, giving back
  // a large text's memory, removing a stopped export's temporary file).
  // Each thread is joined once it has ended; the box's end waits for all.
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
    std::size_t max_budget = std::size_t{256} << 20;
    int progress_after_ms = 300;
    std::function<void(double)> probe;
  } work_;
  std::vector<std::shared_ptr<BackgroundJob>> background_;  // shared: the type is incomplete here
  QBasicTimer reap_background_;

  std::size_t capacity_;
  CodePage code_page_ = CodePage::kGbk936;
  TMemoLines lines_{*this};
  TextDocument doc_;
  const DisplayCodec* codec_;
  std::unique_ptr<CharMetrics> metrics_;
  mutable std::unique_ptr<RowLayout> layout_;
  MemoGutter* gutter_;

  SelectionState sel_;
  double x_offset_ = 0;       // horizontal scroll in pixels
  double h_scale_ = 1;        // pixels per horizontal scroll bar step
  double content_width_ = 0;  // the widest row known, only grows
  // A whole-text change keeps the caret, the scroll position, the width and
  // the layout's marks (the end of a load that was shown as it grew, or the
  // text before a stopped load).
  bool view_kept_ = false;
  // The next whole-text measure's longest row (start, size), when known.
  std::optional<std::pair<std::size_t, std::size_t>> longest_row_;
  int gutter_width_ = 0;
  std::int64_t step_start_line_ = 1;

  QBasicTimer blink_;
  QBasicTimer prepare_edit_;  // moves the gap to the caret once the caret stops
  bool caret_shown_ = true;
  QBasicTimer drag_scroll_;
  bool selecting_ = false;
  bool selecting_words_ = false;
  std::pair<std::size_t, std::size_t> word_anchor_{0, 0};
  mutable std::vector<Cell> cells_;

  bool colours_on_ = true;
  std::vector<GcodeSpan> spans_;  // of the row being drawn
  std::string span_bytes_;        // the bytes they were found in
  std::vector<PaintedRun>* paint_probe_ = nullptr;

  std::optional<StepBlocks> step_blocks_;
  bool step_blocks_stale_ = false;
  QBasicTimer find_step_blocks_;
  struct LongRowMeasure {
    std::size_t start = 0;
    std::size_t size = 0;
    std::size_t measured = 0;  // bytes from its start
  };
  std::optional<LongRowMeasure> long_row_measure_;
  QBasicTimer measure_long_row_;
  // The walk back from the last line over equal blocks, as FindStepBlocks
  // does it, resumable: `at` is the earliest line (0-based) known to be
  // followed by the block.
  StepBlockWalk step_walk_;
  bool step_walk_started_ = false;
  std::size_t step_walk_lines_ = 0;
  // Walks at most `blocks` blocks further; true when the walk is done and
  // step_blocks_ holds its result.
  bool WalkStepBlocks(std::size_t blocks);
  void LookForStepBlocks();  // a slice of the walk, on the timer

  // Find: what the bar asks for, the count running in slices on the event
  // loop, a search for an expression likewise.
  MemoBar* bar_;
  struct FindState {
    std::optional<TextFinder> finder;  // plain text
    RowRegex regex;
    bool use_regex = false;
    bool active = false;  // there is something to find
    bool bad_regex = false;
    // The count: matches before `next` (a byte for plain text, a row for an
    // expression), and the budget of a slice, tuned to stay within ~30 ms.
    bool counting = false;
    bool counted = false;
    std::size_t next = 0;
    std::size_t matches = 0;
    std::size_t budget = std::size_t{16} << 20;
    QElapsedTimer count_clock;
    // The selected match and its place in the count (0: not known yet).
    std::size_t current = TextFinder::npos;
    std::size_t index = 0;
    // An expression searched in slices of rows from the caret's row on (or
    // back), round the end of the text once: the direction, whether it has
    // gone round, the next row to look at (backwards: the end of the next
    // slice) and the rows looked at.
    bool searching = false;
    bool backwards = false;
    bool wrapped = false;
    std::size_t search_row = 0;
    std::size_t search_done = 0;
    std::size_t search_from = 0;
    QElapsedTimer search_clock;
    QString message;  // shown instead of the count until the next change
  } find_;
  QBasicTimer count_timer_;
  QBasicTimer search_timer_;
  mutable std::vector<Span> marks_;

  MemoStatusLine* status_;
  MemoZoom* zoom_;
};

}  // namespace kvt7::ui
