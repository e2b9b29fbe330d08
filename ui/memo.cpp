/*
 * A plain text box whose content is also available as GBK bytes, split into lines. Snapshot
 * encodes the whole document at the first read after a change and keeps the result until the next
 * one. TMemoLines reads through that snapshot and writes through Show, so a view got from Line is
 * to be used before the text changes.
 */
#include "ui/memo.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "ui/gbk_codec.h"

namespace kvt7::ui {

namespace {

// The busy cursor while a long load or replacement runs.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  // Runs also when a load throws, so the busy cursor cannot stay behind.
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TMemo::TMemo(QWidget* parent, std::size_t capacity) : QPlainTextEdit(parent), capacity_(capacity) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  setUndoRedoEnabled(true);
  connect(document(), &QTextDocument::contentsChanged, this, [this] { snapshot_.reset(); });
}

const WorkingText& TMemo::Snapshot() const {
  if (!snapshot_) {
    auto text = std::make_unique<WorkingText>(CodePage::kGbk936, SIZE_MAX);
    text->ReplaceText(GbkCodec::Instance().Encode(document()->toRawText()));
    snapshot_ = std::move(text);
  }
  return *snapshot_;
}

// Equal text is left alone, since setPlainText would clear the undo history and move the cursor.
bool TMemo::Show(WorkingText&& text) {
  if (text.Text() == Snapshot().Text()) return false;
  {
    BusyCursor busy;
    const QString shown = GbkCodec::Instance().Decode(text.Text());
    setUpdatesEnabled(false);
    setPlainText(shown);
    setUpdatesEnabled(true);
  }
  // Must follow setPlainText, whose contentsChanged drops the snapshot; set here, it saves
  // encoding the same text again.
  snapshot_ = std::make_unique<WorkingText>(std::move(text));
  return true;
}

void TMemoLines::LoadFromFile(const std::string& name) {
  WorkingText text(CodePage::kGbk936, memo_.capacity_);
  {
    BusyCursor busy;
    text.LoadFromFile(name);
  }
  memo_.Show(std::move(text));
}

std::size_t TMemoLines::LineCount() const { return memo_.Snapshot().LineCount(); }

std::string_view TMemoLines::Line(std::size_t i) const { return memo_.Snapshot().Line(i); }

bool TMemoLines::SetText(std::string_view text) {
  WorkingText normalized(CodePage::kGbk936, memo_.capacity_);
  normalized.ReplaceText(text);
  return memo_.Show(std::move(normalized));
}

void TMemoLines::SaveToFile(const std::string& name) const { memo_.Snapshot().SaveToFile(name); }

std::string TMemoLines::Text() const { return std::string(memo_.Snapshot().Text()); }

}  // namespace kvt7::ui
