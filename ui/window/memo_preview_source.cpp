/*
 * Passes the text box's and step-block view's signals on to the preview, and turns each edit into
 * old and new line ranges. The line count kept from one change to the next makes the old range
 * computable.
 */
#include "ui/window/memo_preview_source.h"

#include <algorithm>

namespace kvt7::ui {

// LineCount() reads through memo_, so memo_ must stay declared before line_count_.
MemoPreviewSource::MemoPreviewSource(TMemo& memo, GcodeView& gcode,
                                     std::function<TStepSettings()> settings, QObject* parent)
    : PreviewSource(parent),
      memo_(memo),
      gcode_(gcode),
      settings_(std::move(settings)),
      line_count_(static_cast<qint64>(LineCount())) {
  connect(&memo_.Model(), &MemoModel::Changed, this, &MemoPreviewSource::FollowChange);
  connect(&memo_, &TMemo::CaretMoved, this, &PreviewSource::CaretMoved);
  connect(&memo_.Model(), &MemoModel::BusyChanged, this, &PreviewSource::BusyChanged);
  connect(&gcode_, &GcodeView::RulesChanged, this, &PreviewSource::SettingsChanged);
}

void MemoPreviewSource::FollowChange(const TextChange& change) {
  const auto count = static_cast<qint64>(LineCount());
  if (change.kind == TextChange::Kind::kEdit && change.removed + change.inserted > 0) {
    // The line the edit began on and the one before it (a CR before an LF
    // put there joins the two), up to the line after its end.
    const auto first = static_cast<qint64>(memo_.LineOfOffset(change.at));
    const auto last = static_cast<qint64>(memo_.LineOfOffset(change.at + change.inserted));
    const qint64 from = std::max<qint64>(first - 1, 0);
    const qint64 new_end = std::min(last + 2, count);
    const qint64 old_end = new_end + (line_count_ - count);
    if (line_count_ >= 0 && old_end >= from) emit LinesEdited(from, old_end, new_end);
  }
  // Updated for changes of other kinds too, or the next edit's old_end would be off.
  line_count_ = count;
  emit TextChanged();
}

std::int64_t MemoPreviewSource::CaretLine() const {
  // LineOfOffset counts from 0, the caret line from 1.
  return static_cast<std::int64_t>(memo_.LineOfOffset(memo_.CaretPosition())) + 1;
}

void MemoPreviewSource::SetCaretLine(std::int64_t line) { memo_.GoToLine(line); }

}  // namespace kvt7::ui
