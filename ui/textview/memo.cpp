#include "ui/textview/memo.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <algorithm>

#include "core/files/errors.h"
#include "core/text/line_breaks.h"
#include "core/document/working_text.h"
#include "ui/textview/busy_cursor.h"
#include "ui/textview/codecs/display_text.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/codecs/utf8_codec.h"
#include "ui/textview/memo_accessible.h"
#include "ui/textview/memo_zoom.h"
#include "ui/textview/status_line.h"
#include "ui/textview/view_settings.h"

namespace kvt7::ui {

namespace {

bool EndsWithBreak(const TextStore& store) {
  const std::size_t n = store.size();
  return n >= 2 && store.At(n - 2) == '\r' && store.At(n - 1) == '\n';
}

}  // namespace

TMemo::TMemo(QWidget* parent, std::size_t capacity)
    : QAbstractScrollArea(parent),
      capacity_(capacity),
      codec_(&GbkCodec::Instance()),
      gutter_(new MemoGutter(this, viewport(), [this] { return RowsOfGutter(); })),
      bar_(new MemoBar(this)),
      status_(new MemoStatusLine(*this)) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  colours_on_ = LoadColoursOn();
  doc_.SetRelease([this](TextStore&& text) { ReleaseInBackground(std::move(text)); });
  UpdateMetrics();
  // The bar: what it asks is run on the text; while it is shown it takes
  // rows at the bottom of the viewport.
  connect(bar_, &MemoBar::heightChanged, this, [this] { UpdateMargins(); });
  connect(bar_, &MemoBar::findChanged, this, [this] {
    find_.message.clear();
    find_.current = TextFinder::npos;
    PrepareFind();
    RestartCount();
    Repaint();
  });
  connect(bar_, &MemoBar::findNext, this, &TMemo::FindNext);
  connect(bar_, &MemoBar::findPrevious, this, &TMemo::FindPrevious);
  connect(bar_, &MemoBar::replaceOne, this, &TMemo::ReplaceCurrent);
  connect(bar_, &MemoBar::replaceAll, this, &TMemo::ReplaceAllMatches);
  connect(bar_, &MemoBar::goToLine, this, [this](std::int64_t line) {
    if (GoToLine(line)) {
      bar_->Close();
    }
  });
  connect(bar_, &MemoBar::stopRequested, this, [this] {
    if (work_.running) {
      work_.stop = true;
      return;
    }
    if (!FindBusy()) return;  // the progress of other work
    StopFindWork();
    find_.message = QStringLiteral("已停止");
    ShowFindStatus();
    find_.message.clear();
  });
  connect(bar_, &MemoBar::closed, this, [this] {
    StopFindWork();
    find_.active = false;
    find_.current = TextFinder::npos;
    setFocus(Qt::OtherFocusReason);
    Repaint();
  });
  // The status line below the bar, and the zoom of the text.
  status_->SetRowShown(LoadStatusLineShown());
  connect(status_, &MemoStatusLine::heightChanged, this, [this] { UpdateMargins(); });
  zoom_ = new MemoZoom(*this);
  static const bool accessible_installed = [] {
    QAccessible::installFactory(&MemoAccessible::Create);
    return true;
  }();
  (void)accessible_installed;
}

TMemo::~TMemo() { ReapBackground(true); }

// --- the working-text operations

WorkingText TMemoLines::Working(Observer* observer) const {
  return WorkingText(memo_.doc_, memo_.code_page_, memo_.capacity_, observer);
}

void TMemoLines::CodePageTaken(CodePage cp) { memo_.SetCodePage(cp); }

void TMemoLines::Replacing() { memo_.CommitPreedit(); }

void TMemoLines::Replaced() {
  replaced_ = true;
  memo_.AfterChange(0, 0, 0, true);
}

bool TMemoLines::LoadFromFile(const std::string& name) {
  // No chunk larger than a slice may append.
  TextLoad load(name, memo_.capacity_, std::nullopt,
                std::min(TextLoad::kChunk, memo_.work_.max_budget));
  if (memo_.work_.running) return false;
  // What a stopped load gives back: the text (through the document), its
  // code page, the caret, the selection and the scroll position.
  const CodePage code_page = memo_.code_page_;
  const std::size_t anchor = memo_.sel_.anchor();
  const std::size_t caret = memo_.sel_.caret();
  const int top = memo_.verticalScrollBar()->value();
  const int left = memo_.horizontalScrollBar()->value();
  const double width = memo_.content_width_;
  WorkingText text = Working(this);
  text.StartLoad(load);
  memo_.AfterChange(0, 0, 0, true);
  const auto give_up = [&] {
    text.AbandonLoad();
    // The previous text's width is known: a long row is not measured again.
    memo_.layout_->Clear();
    memo_.content_width_ = width;
    memo_.view_kept_ = true;
    memo_.AfterChange(0, 0, 0, true);
    memo_.view_kept_ = false;
    memo_.SetCodePage(code_page);
    memo_.SetSelection(anchor, caret);
    memo_.verticalScrollBar()->setValue(top);
    memo_.horizontalScrollBar()->setValue(left);
  };
  bool done = false;
  try {
    // The text is shown as it grows: the first rows after the first chunk,
    // which is not held back for the work's first moments.
    done = memo_.RunLongWork(
        QStringLiteral("正在打开"),
        [&](std::size_t budget) -> std::optional<double> {
          const std::size_t size = memo_.store().size();
          const bool whole = text.StepLoad(load, budget);
          memo_.SetCodePage(load.code_page());
          memo_.TextGrown(size, load.LongestRow(memo_.store()));
          if (whole) return std::nullopt;
          return load.Fraction();
        },
        0);
  } catch (...) {
    give_up();
    throw;
  }
  if (!done) {
    give_up();
    return false;
  }
  BusyCursor busy;
  // The rows were measured as they came, and the user may have moved in
  // them: the width, the caret and the scroll position stay.
  memo_.view_kept_ = true;
  replaced_ = false;
  text.FinishLoad(load);
  if (!replaced_) memo_.AfterChange(0, 0, 0, true);  // the same text: the previous one is back
  memo_.view_kept_ = false;
  return true;
}

std::size_t TMemoLines::LineCount() const { return Working(nullptr).LineCount(); }

std::string_view TMemoLines::Line(std::size_t i) const { return Working(nullptr).Line(i); }

bool TMemoLines::SetText(std::string_view text) {
  BusyCursor busy;
  return Working(this).ReplaceText(text);
}

bool TMemoLines::SetText(std::string&& text) {
  BusyCursor busy;
  return Working(this).ReplaceText(std::move(text));
}

bool TMemoLines::SetText(PreparedText&& text) {
  BusyCursor busy;
  // The longest row was found as the rows were indexed: it is not looked
  // for again over all rows.
  memo_.longest_row_ = text.LongestRow();
  const bool replaced = Working(this).ReplaceText(std::move(text));
  memo_.longest_row_.reset();
  return replaced;
}

bool TMemoLines::SaveToFile(const std::string& name) const { return memo_.SaveInSteps(name); }

std::string_view TMemoLines::Text() const { return Working(nullptr).Text(); }

// --- whole-text changes

void TMemo::setPlainText(const QString& text) { Lines().SetText(EncodeTyped(*codec_, text)); }

void TMemo::appendPlainText(const QString& text) {
  const std::size_t end = store().size();
  const bool needs_break = end > 0 && !EndsWithBreak(store());
  std::string bytes = needs_break ? std::string("\r\n") : std::string();
  bytes += EncodeTyped(*codec_, text);
  doc_.EndGroup();
  Edit(end, end, bytes, TextDocument::EditKind::kSeparate);
}

void TMemo::clear() { Lines().SetText(std::string_view()); }

void TMemo::selectAll() { SetSelection(0, store().size()); }

QString TMemo::toPlainText() const {
  QString text;
  const std::size_t rows = store().RowCount();
  for (std::size_t row = 0; row < rows; ++row) {
    if (row > 0) text += QLatin1Char('\n');
    std::string bytes;
    store().CopyTo(RowStart(row), RowEnd(row) - RowStart(row), bytes);
    text += DecodeText(*codec_, bytes, EscapeAs::kPrivateUse);
  }
  return text;
}

std::string TMemo::SelectedBytes() const {
  std::string bytes;
  const auto [from, to] = sel_.Range();
  store().CopyTo(from, to - from, bytes);
  return bytes;
}

// --- hand edits

void TMemo::Edit(std::size_t from, std::size_t to, std::string_view bytes,
                 TextDocument::EditKind kind) {
  // The text is being read or replaced by long work: edits wait until it ends.
  if (work_.running) return;
  if (from > to) std::swap(from, to);
  if (store().size() - (to - from) + bytes.size() > capacity_) {
    QApplication::beep();
    return;
  }
  try {
    doc_.Edit(from, to - from, bytes, kind);
  } catch (const std::exception&) {
    QApplication::beep();  // out of memory or room: the text stays as it was
    return;
  }
  sel_.CollapseTo(from + bytes.size());
  AfterChange(from, to - from, bytes.size(), false);
}

void TMemo::InsertTyped(const QString& text, TextDocument::EditKind kind) {
  Edit(sel_.anchor(), sel_.caret(), EncodeTyped(*codec_, text), kind);
}

void TMemo::DeleteSelection() {
  if (!HasSelection()) return;
  Edit(sel_.anchor(), sel_.caret(), {}, TextDocument::EditKind::kSeparate);
}

void TMemo::Undo() { Step(&TextDocument::Undo); }

void TMemo::Redo() { Step(&TextDocument::Redo); }

void TMemo::Step(std::optional<TextDocument::Change> (TextDocument::*step)()) {
  if (work_.running) return;
  CommitPreedit();
  if (auto change = (doc_.*step)()) {
    // A whole-text step brings its code page back with its text; a step of
    // the code page alone changes no byte and leaves the caret.
    if (doc_.code_page() != code_page_) ShowInCodePage(doc_.code_page());
    if (change->whole || change->removed + change->inserted > 0) {
      sel_.CollapseTo(change->whole ? 0 : change->offset + change->inserted);
    }
    AfterChange(change->offset, change->removed, change->inserted, change->whole);
  }
}

void TMemo::AfterChange(std::size_t at, std::size_t removed, std::size_t inserted, bool whole) {
  if (whole && view_kept_) {
    // The caller keeps the layout's marks in step with the text.
  } else if (whole) {
    sel_.CollapseTo(0);
    x_offset_ = 0;
    layout_->Clear();
    verticalScrollBar()->setValue(0);
    content_width_ = 0;
    MeasureLongestRow();
  } else {
    StopMeasuringLongRow();
    layout_->Edited(at, removed, inserted);
    // The range only grows: by the edited row when it is short, by the caret
    // on a long one (measuring a long row whole after every keystroke would
    // cost as much as the row is long).
    const std::size_t row = RowOf(std::min(caret(), store().size()));
    const std::size_t size = RowEnd(row) - RowStart(row);
    const double width = size <= RowLayout::kLongRow
                             ? layout_->Width(RowStart(row), size, ReaderOf(row))
                             : XOf(std::min(caret(), store().size()));
    content_width_ = std::max(content_width_, width);
  }
  sel_.ClampTo(store().size());
  sel_.ForgetX();
  UpdateGutterWidth();
  UpdateScrollBars();
  if (whole && !view_kept_) {
    horizontalScrollBar()->setValue(0);
  } else if (!whole) {
    EnsureCaretVisible();
  }
  RestartBlink();
  StepBlocksStale(whole);
  Repaint();
  if (find_.active) {
    // The count no longer holds.
    find_.current = TextFinder::npos;
    RestartCount();
  }
  emit TextChanged();
  emit CaretMoved();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::TextUpdated);
    QAccessible::updateAccessibility(&event);
  }
}

RowReader TMemo::ReaderOf(std::size_t row) const {
  const std::size_t start = RowStart(row);
  return [this, start](std::size_t offset, std::size_t n, std::string& out) {
    store().CopyTo(start + offset, n, out);
  };
}

std::size_t TMemo::MemoryUsed() const { return store().MemoryUsed() + doc_.HistoryBytes(); }

void TMemo::SetStepStartLine(std::int64_t line) {
  if (line == step_start_line_) return;
  step_start_line_ = line;
  gutter_->update();
}

void TMemo::SetCodePage(CodePage cp) {
  doc_.SetCodePage(cp);
  if (cp != code_page_) ShowInCodePage(cp);
}

bool TMemo::SwitchCodePage(CodePage cp) {
  if (cp == code_page_ || work_.running) return false;
  CommitPreedit();
  // The text's bytes as the file had them are put together at once (one
  // copy); their breaks are normalised and their rows indexed as long work,
  // which a stop leaves as it was.
  std::optional<PreparedText> reading;
  bool same = false;
  try {
    {
      BusyCursor busy;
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
      return false;
    }
    if (text.size() > capacity_) {
      ReleaseLater(std::move(reading));
      emit Notice(QString::fromUtf8(EInvalidOperation().what()));
      return false;
    }
    BusyCursor busy;
    same = text.size() == store().size() && text.Text() == store().Text();
    // The longest row was found as the rows were indexed.
    longest_row_ = text.LongestRow();
    std::optional<TextStore> fresh;
    if (!same) fresh.emplace(text.TakeStore());
    doc_.SwitchCodePage(cp, std::move(fresh));
  } catch (const std::exception&) {
    longest_row_.reset();
    QApplication::beep();  // out of memory: the text stays as it was
    return false;
  }
  const auto longest = longest_row_;
  ShowInCodePage(cp);
  if (!same) {
    longest_row_ = longest;
    AfterChange(0, 0, 0, true);
  }
  return true;
}

void TMemo::ShowInCodePage(CodePage cp) {
  CommitPreedit();
  code_page_ = cp;
  codec_ = cp == CodePage::kUtf8 ? static_cast<const DisplayCodec*>(&Utf8Codec::Instance())
                                 : static_cast<const DisplayCodec*>(&GbkCodec::Instance());
  layout_->SetCodec(*codec_);
  content_width_ = 0;
  MeasureLongestRow();
  // The caret and anchor may now stand inside a character.
  SetSelection(sel_.anchor(), sel_.caret());
  if (find_.active) {
    // The text to find has other bytes in the other encoding.
    PrepareFind();
    RestartCount();
  }
  UpdateScrollBars();
  StepBlocksStale(true);  // lines are split by the code page
  Repaint();
  emit CodePageChanged(cp);
}

}  // namespace kvt7::ui
