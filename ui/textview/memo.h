// The multi-line text box that holds the working text.
//
// The box's model (MemoModel) keeps the working text as bytes in a gap buffer
// (TextDocument) with its rows indexed; the box lays out only the rows on the
// screen: opening, processing and scrolling cost about the same for a short
// program and for a program of hundreds of megabytes or a single line of
// tens of megabytes.
// Bytes are shown through a lossless display codec (GBK by default); a byte
// the codec cannot read is drawn as a small box with its hex value, and every
// byte the user does not edit is written back exactly. One row per line of
// the text, never wrapped, both scroll bars always shown, line numbers in a
// gutter at the left. Enter inserts CR LF and Tab moves the focus on.
// Lines() offers the working-text operations on what the box holds at the
// moment of the call, hand edits included.
//
// TMemo is the widget: it turns Qt's events into commands, keeps the view's
// state and owns the box's parts:
//   MemoModel (model/memo_model.h)      the text, its code page, its long work;
//                                       the box follows its one change notice
//   SelectionState (selection_state.h)  the caret, anchor, kept x, composed text
//   view state (view_state.h)           scroll, row widths, caret timers, mouse
//                                       selection, what others gave the box
//   key table (key_map.h)               key sequences -> named commands
//   RowPainter (row_painter.h)          one row, drawn in phases
//   MemoGutter (gutter.h)               line numbers, beside the viewport
//   clipboard data (memo_clipboard.h)   text and bytes for copy, paste, drops
//   MemoAccessible (memo_accessible.h)  what assistive tools read
//   display text (codecs/display_text.h) bytes -> text, typed text -> bytes
//   RowLayout (row_layout.h)            where a row's characters stand
//   MemoBar (memo_bar.h)                find, replace, go to line, progress
//   FindController (find/)              find and replace, over one Matcher
//   the bar's side (memo_find.cpp)      what the bar asks, shown in the box
//   view settings (view_settings.h)     preferences kept for the next start
//   MemoStatusLine (status_line.h)      file, caret, lines, blocks, encoding
//   MemoZoom (memo_zoom.h)              Ctrl+wheel, Ctrl++, Ctrl+-, Ctrl+0
//
// What the text stands for is not the box's: colours of the rows and marks
// in the gutter come from a row styler and gutter marks given from outside
// (decorations.h), and others add their entries to the context menu at the
// places it has for them (AddMenuEntries).
#pragma once

#include <QAbstractScrollArea>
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

#include "core/text/code_page.h"
#include "core/document/text_document.h"
#include "ui/textview/codecs/display_codec.h"
#include "ui/textview/decorations.h"
#include "ui/textview/find/find_controller.h"
#include "ui/textview/gutter.h"
#include "ui/textview/key_map.h"
#include "ui/textview/memo_bar.h"
#include "ui/textview/row_layout.h"
#include "ui/textview/model/memo_model.h"
#include "ui/textview/selection_state.h"
#include "ui/textview/view_state.h"

class QMenu;
class QMimeData;

namespace kvt7::ui {

class RowPainter;
class TMemo;
class MemoStatusLine;
class MemoZoom;

class TMemo : public QAbstractScrollArea,
              private MemoModel::WorkView,
              private FindController::Host {
  Q_OBJECT
 public:
  // The largest text the box takes (MemoModel::kCapacity).
  static constexpr std::size_t kCapacity = MemoModel::kCapacity;

  explicit TMemo(QWidget* parent = nullptr, std::size_t capacity = kCapacity);
  ~TMemo() override;

  // The text and its long work (Open, Process, Export), which the box shows.
  MemoModel& Model() { return model_; }
  const MemoModel& Model() const { return model_; }
  TMemoLines& Lines() { return model_.Lines(); }
  const TMemoLines& Lines() const { return model_.Lines(); }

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
  // The 0-based line that holds a text offset.
  std::size_t LineOfOffset(std::size_t offset) const { return RowOf(offset); }

  // Where others' entries stand in the context menu (view_state.h).
  using MenuPlace = kvt7::ui::MenuPlace;
  // `add` puts its entries into each context menu at `place`, after a
  // separator and after those of the parts that came before it there, for
  // as long as `owner` lives.
  void AddMenuEntries(MenuPlace place, QObject* owner, std::function<void(QMenu*)> add);

  // The colours of the rows and the marks of the gutter, given from outside
  // (null: none); the box does not own them. DecorationsChanged: what they
  // give changed, the rows and the gutter are drawn again.
  void SetRowStyler(RowStyler* styler);
  void SetGutterMarks(GutterMarks* marks);
  void DecorationsChanged() { Repaint(); }
  bool RowStylerSet() const { return outside_.styler != nullptr; }
  bool GutterMarksSet() const { return outside_.gutter_marks != nullptr; }
  // A strip given from outside (a child of the box), shown at the bottom of
  // the box above its bar while it is visible, taking rows of the viewport
  // as the bar does; StripChanged: it was shown, hidden or changed height.
  void SetStrip(QWidget* strip);
  void StripChanged() { UpdateMargins(); }
  // The text's bytes and rows as they stand, for readers that must not move
  // its gap (Lines().Text() moves it to the end).
  const TextStore& Store() const { return model_.store(); }

  // Whether a very long row's width is still being measured (its range
  // grows meanwhile).
  bool MeasuringLongRow() const { return widths_.long_row.has_value(); }

  // The code page the box reads its bytes in: GBK (936) or UTF-8, taken
  // from a file's bytes when it is opened. SetCodePage shows the same bytes
  // in the other encoding and leaves them as they are; it decides how typed
  // text is encoded and how a replacement's breaks are found.
  void SetCodePage(CodePage cp) { model_.SetCodePage(cp); }
  // What the context menu's encoding does: the text read again in `cp`
  // (ReadInCodePage in text_load.h): its bytes as they would have been
  // loaded in that code page, its breaks found by that code page's rule,
  // as one undo step that brings the previous text and code page back. A
  // text just opened becomes the file opened in `cp`. Returns false, the
  // text untouched, when the box already reads in `cp`, while long work
  // runs, or when the text would exceed the capacity (said in a Notice).
  bool SwitchCodePage(CodePage cp);
  CodePage code_page() const { return model_.code_page(); }
  const DisplayCodec& codec() const { return *codec_; }

  // The status line at the box's bottom (status_line.h) and the zoom of the
  // text (memo_zoom.h).
  MemoStatusLine* StatusLine() const { return status_; }
  MemoZoom* Zoom() const { return zoom_; }

  // Forgets the undo history (the design's starting text is not undone).
  void ClearUndoHistory() { model_.ClearHistory(); }
  bool CanUndo() const { return model_.CanUndo(); }
  bool CanRedo() const { return model_.CanRedo(); }

  // For tests and the benchmarks: the row at the top, the gutter's width
  // (the gutter stands left of the viewport), the caret's rectangle in
  // viewport coordinates, the box's memory use.
  std::size_t FirstVisibleRow() const;
  int GutterWidth() const { return gutter_width_; }
  QRect CaretRect() const;
  // Bytes of the text's store and its undo history; of the history alone.
  std::size_t MemoryUsed() const { return model_.MemoryUsed(); }
  std::size_t HistoryBytes() const { return model_.HistoryBytes(); }
  // The text offset of a point of the viewport.
  std::size_t OffsetAt(QPoint viewport_point);
  // The viewport point of a text offset (top left of its character).
  QPoint PointOf(std::size_t offset);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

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
  // The text changed (typed, replaced, undone); TextReplaced comes first
  // when it changed as a whole (Open, Process, their undo, the encoding).
  void TextReplaced();
  void TextChanged();
  void CaretMoved();
  void CodePageChanged(kvt7::CodePage cp);
  // The box is being destroyed: its children (decorations from outside)
  // end after it and must not call it then.
  void Ending();
  // Something the user is to be told, as a notice.
  void Notice(const QString& text);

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
  // --- the text (memo.cpp)
  TextStore& store() { return model_.store(); }
  const TextStore& store() const { return model_.store(); }
  // One hand edit at [from, to), with the caret after the inserted bytes;
  // false when the model did not take it.
  bool Edit(std::size_t from, std::size_t to, std::string_view bytes, TextDocument::EditKind kind);
  void InsertTyped(const QString& text, TextDocument::EditKind kind);
  // Undo or Redo: one step of the history, the caret after what it inserted.
  void Step(bool (MemoModel::*step)());
  // The one listener of the model's changes: the view, the gutter, find and
  // the step blocks follow each change from here.
  void FollowChange(const TextChange& change);
  // What the view does after a change; `kept`: a whole-text change that keeps
  // the caret, the scroll position, the width and the layout's marks (the
  // end of a load that was shown as it grew, or the text before a stopped
  // load).
  void ShowChange(std::size_t at, std::size_t removed, std::size_t inserted, bool whole, bool kept);
  // The model's work as the box shows it (MemoModel::WorkView).
  void ShowProgress(const QString& text, double fraction) override;
  void HideProgress() override;
  QObject* StopWindow() const override;
  QObject* WindowOf(QObject* watched) const override;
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
  // The styler's spans of a row's drawn cells into styled_.
  void StyleRow(std::size_t row, const std::vector<Cell>& cells);
  void RestartBlink();

  // --- clipboard (memo_clipboard.cpp), menu (memo_mouse.cpp), input method
  // (memo_input_method.cpp)
  QMimeData* MimeOf(std::size_t from, std::size_t to) const;
  std::string BytesOf(const QMimeData& mime) const;
  // Inserts pasted or dropped data at `at` as a step of its own; false when
  // the model did not take it.
  bool InsertAt(std::size_t at, const QMimeData& mime);
  QMenu* CreateContextMenu();
  void AddOthersEntries(QMenu* menu, MenuPlace place);
  int StripHeight() const;
  void PlaceStrip();
  void CommitPreedit();

  // --- the bar and find (memo_find.cpp)
  using Span = std::pair<std::size_t, std::size_t>;  // [from, to) in the text
  void UpdateMargins();
  void PlaceBar();
  QString SelectedRowText() const;
  // What find asks of the box.
  const TextStore& FindText() const override { return store(); }
  const DisplayCodec& FindCodec() const override { return *codec_; }
  CodePage FindCodePage() const override { return model_.code_page(); }
  FindController::Query FindQuery() const override;
  QString FindReplacement() const override;
  Span FindSelection() const override { return sel_.Range(); }
  void ShowMatch(Span match) override;
  void ShowFindStatus(const QString& status) override;
  void ShowFindProgress(const QString& text, double fraction) override;
  void HideFindProgress() override;
  void MarksChanged() override { Repaint(); }
  void ReplaceMatch(Span match, const std::string& bytes) override;
  bool ReplaceMatches(ReplaceAllResult&& matches, std::string&& new_text) override;

  MemoModel model_;  // first: it outlives the view's parts
  const DisplayCodec* codec_;
  std::unique_ptr<CharMetrics> metrics_;
  mutable std::unique_ptr<RowLayout> layout_;
  MemoGutter* gutter_;
  int gutter_width_ = 0;

  SelectionState sel_;
  HorizontalScroll scroll_;
  KeptView kept_view_;
  RowWidths widths_;
  CaretTimers caret_view_;
  MouseSelection mouse_;
  mutable std::vector<Cell> cells_;
  OutsideParts outside_;

  // Find: the bar asks, the controller runs it on the text.
  MemoBar* bar_;
  FindController find_{*this};
  mutable std::vector<Span> marks_;

  MemoStatusLine* status_;
  MemoZoom* zoom_;
};

}  // namespace kvt7::ui
