#include "ui/textview/memo.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <algorithm>

#include "core/files/errors.h"
#include "ui/textview/codecs/display_text.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/codecs/utf8_codec.h"
#include "ui/textview/memo_accessible.h"
#include "ui/textview/memo_zoom.h"
#include "ui/textview/status_line.h"
#include "ui/textview/view_settings.h"

namespace kvt7::ui {

namespace {

const DisplayCodec& CodecOf(CodePage cp) {
  if (cp == CodePage::kUtf8) return Utf8Codec::Instance();
  return GbkCodec::Instance();
}

bool EndsWithBreak(const TextStore& store) {
  const std::size_t n = store.size();
  return n >= 2 && store.At(n - 2) == '\r' && store.At(n - 1) == '\n';
}

}  // namespace

TMemo::TMemo(QWidget* parent, std::size_t capacity)
    : QAbstractScrollArea(parent),
      model_(capacity),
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
  model_.SetWorkView(this);
  connect(&model_, &MemoModel::Changed, this, &TMemo::FollowChange);
  UpdateMetrics();
  // The bar: what it asks is run on the text; while it is shown it takes
  // rows at the bottom of the viewport.
  connect(bar_, &MemoBar::heightChanged, this, [this] { UpdateMargins(); });
  connect(bar_, &MemoBar::findChanged, this, [this] { find_.QueryChanged(); });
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
    if (model_.Stop()) return;
    if (FindBusy()) find_.Stop();  // else the progress of other work
  });
  connect(bar_, &MemoBar::closed, this, [this] {
    find_.Close();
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

TMemo::~TMemo() {
  // Decorations that are children of the box end after it: told now, while
  // the box is still one, they leave it alone then.
  emit Ending();
  outside_.styler = nullptr;
  outside_.gutter_marks = nullptr;
}

// --- the model's work as the box shows it

void TMemo::ShowProgress(const QString& text, double fraction) {
  bar_->ShowProgress(text, fraction);
}

void TMemo::HideProgress() { bar_->HideProgress(); }

QObject* TMemo::StopWindow() const { return window(); }

QObject* TMemo::WindowOf(QObject* watched) const {
  return watched->isWidgetType() ? static_cast<QWidget*>(watched)->window() : nullptr;
}

// --- whole-text changes

void TMemo::setPlainText(const QString& text) { Lines().SetText(EncodeTyped(*codec_, text)); }

void TMemo::appendPlainText(const QString& text) {
  const std::size_t end = store().size();
  const bool needs_break = end > 0 && !EndsWithBreak(store());
  std::string bytes = needs_break ? std::string("\r\n") : std::string();
  bytes += EncodeTyped(*codec_, text);
  model_.EndGroup();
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

bool TMemo::Edit(std::size_t from, std::size_t to, std::string_view bytes,
                 TextDocument::EditKind kind) {
  // While long work runs the model takes no edit: it is refused quietly.
  // Out of memory or room, the text stays as it was.
  const MemoModel::Edited edited = model_.Edit(from, to, bytes, kind);
  if (edited == MemoModel::Edited::kNoRoom) QApplication::beep();
  return edited == MemoModel::Edited::kDone;
}

void TMemo::InsertTyped(const QString& text, TextDocument::EditKind kind) {
  Edit(sel_.anchor(), sel_.caret(), EncodeTyped(*codec_, text), kind);
}

void TMemo::DeleteSelection() {
  if (!HasSelection()) return;
  Edit(sel_.anchor(), sel_.caret(), {}, TextDocument::EditKind::kSeparate);
}

void TMemo::Undo() { Step(&MemoModel::Undo); }

void TMemo::Redo() { Step(&MemoModel::Redo); }

void TMemo::Step(bool (MemoModel::*step)()) {
  // No text being composed is committed into a step the model refuses.
  model_.WhenIdle([this, step] {
    CommitPreedit();
    (model_.*step)();
  });
}

void TMemo::FollowChange(const TextChange& change) {
  using Kind = TextChange::Kind;
  switch (change.kind) {
    case Kind::kReplacing:
      // What a stopped load brings back, as it was before the text being
      // composed goes in.
      kept_view_ = {sel_.anchor(), sel_.caret(), verticalScrollBar()->value(),
                    horizontalScrollBar()->value(), scroll_.content_width};
      CommitPreedit();
      return;
    case Kind::kCodePage:
      widths_.longest_row = change.longest;
      ShowInCodePage(model_.code_page());
      return;
    case Kind::kGrown:
      if (change.longest) TextGrown(change.at, *change.longest);
      return;
    case Kind::kLoadEnded:
      ShowChange(0, 0, 0, true, true);
      return;
    case Kind::kLoadAbandoned:
      // The previous text's width is known: a long row is not measured again.
      layout_->Clear();
      scroll_.content_width = kept_view_.width;
      ShowChange(0, 0, 0, true, true);
      if (codec_ != &CodecOf(model_.code_page())) ShowInCodePage(model_.code_page());
      SetSelection(kept_view_.anchor, kept_view_.caret);
      verticalScrollBar()->setValue(kept_view_.top);
      horizontalScrollBar()->setValue(kept_view_.left);
      return;
    case Kind::kLoadStarted:
    case Kind::kReplaced:
      widths_.longest_row = change.longest;
      ShowChange(0, 0, 0, true, false);
      return;
    case Kind::kEdit:
      if (change.caret != std::string::npos) sel_.CollapseTo(change.caret);
      ShowChange(change.at, change.removed, change.inserted, false, false);
      return;
  }
}

void TMemo::ShowChange(std::size_t at, std::size_t removed, std::size_t inserted, bool whole,
                       bool kept) {
  if (whole && kept) {
    // The caller keeps the layout's marks in step with the text.
  } else if (whole) {
    sel_.CollapseTo(0);
    scroll_.x_offset = 0;
    layout_->Clear();
    verticalScrollBar()->setValue(0);
    scroll_.content_width = 0;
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
    scroll_.content_width = std::max(scroll_.content_width, width);
  }
  sel_.ClampTo(store().size());
  sel_.ForgetX();
  UpdateGutterWidth();
  UpdateScrollBars();
  if (whole && !kept) {
    horizontalScrollBar()->setValue(0);
  } else if (!whole) {
    EnsureCaretVisible();
  }
  RestartBlink();
  Repaint();
  find_.TextChanged();
  if (whole) emit TextReplaced();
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

void TMemo::SetRowStyler(RowStyler* styler) {
  if (styler == outside_.styler) return;
  outside_.styler = styler;
  viewport()->update();
}

void TMemo::SetGutterMarks(GutterMarks* marks) {
  if (marks == outside_.gutter_marks) return;
  outside_.gutter_marks = marks;
  gutter_->update();
}

bool TMemo::SwitchCodePage(CodePage cp) {
  switch (model_.SwitchCodePage(cp)) {
    case MemoModel::Switch::kSwitched:
      return true;
    case MemoModel::Switch::kTooLarge:
      emit Notice(QString::fromUtf8(EInvalidOperation().what()));
      return false;
    case MemoModel::Switch::kFailed:
      QApplication::beep();  // out of memory: the text stays as it was
      return false;
    case MemoModel::Switch::kRefused:
    case MemoModel::Switch::kStopped:
      return false;
  }
  return false;
}

void TMemo::ShowInCodePage(CodePage cp) {
  CommitPreedit();
  codec_ = &CodecOf(cp);
  layout_->SetCodec(*codec_);
  scroll_.content_width = 0;
  MeasureLongestRow();
  // The caret and anchor may now stand inside a character.
  SetSelection(sel_.anchor(), sel_.caret());
  // The text to find has other bytes in the other encoding.
  if (find_.Active()) find_.QueryChanged(false);
  UpdateScrollBars();
  Repaint();
  emit CodePageChanged(cp);
}

}  // namespace kvt7::ui
