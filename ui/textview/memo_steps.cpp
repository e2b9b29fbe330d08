// Step blocks in the box's text: looked for once the text rests, shown in the
// gutter, removed from the context menu.
#include <QTimerEvent>
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/convert/step_blocks.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

// How long the text must rest after a hand edit before the blocks are looked
// for again: the walk reads every line from the blocks' start, which on a
// processed text of 100 MB is the whole text.
constexpr int kRestMs = 400;
// Blocks walked back over in one turn of the event loop: each compares two
// lines, about 0.1 microsecond on a processed text.
constexpr std::size_t kSliceBlocks = 30000;

QString BlockWords(const StepBlocks& blocks) {
  return QStringLiteral("%1 / %2").arg(QString::fromLatin1(blocks.block.mode_line),
                                       QString::fromLatin1(blocks.block.dwell_line));
}

}  // namespace

void TMemo::StepBlocksStale(bool whole) {
  step_blocks_stale_ = true;
  step_walk_started_ = false;
  // After Open, Process or an undo of them the blocks are looked for at
  // once; typing restarts the wait at each key.
  find_step_blocks_.start(whole ? 0 : kRestMs, this);
}

namespace {

// The box's lines as the walk reads them: the first kStepLineMaxSize + 1
// bytes of a line, enough to tell a block's line from any other, copied, so
// that the gap stays where the typing left it (reading through Lines() would
// move it to the end, and the next key would move it back, across the whole
// text).
struct RowHeads {
  const TextStore& text;
  std::size_t lines;
  std::size_t LineCount() const { return lines; }
  std::string Line(std::size_t i) const {
    std::string head;
    const std::size_t start = text.RowStart(i);
    text.CopyTo(start, std::min(text.RowEnd(i) - start, kStepLineMaxSize + 1), head);
    return head;
  }
};

}  // namespace

bool TMemo::WalkStepBlocks(std::size_t blocks) {
  if (!step_walk_started_) {
    step_walk_started_ = true;
    step_walk_lines_ = Lines().LineCount();
    step_walk_.Start(RowHeads{store(), step_walk_lines_});
  }
  if (!step_walk_.Step(RowHeads{store(), step_walk_lines_}, blocks)) return false;
  std::optional<StepBlocks> found = step_walk_.Result();
  step_blocks_stale_ = false;
  step_walk_started_ = false;
  find_step_blocks_.stop();
  if (found != step_blocks_) {
    step_blocks_ = std::move(found);
    gutter_->update();
  }
  return true;
}

void TMemo::LookForStepBlocks() {
  if (!step_blocks_stale_) return;
  // A slice takes a few milliseconds; the rest follows after the events that
  // came in meanwhile.
  if (!WalkStepBlocks(kSliceBlocks)) find_step_blocks_.start(0, this);
}

const std::optional<StepBlocks>& TMemo::FoundStepBlocks() {
  if (step_blocks_stale_) WalkStepBlocks(SIZE_MAX);
  return step_blocks_;
}

bool TMemo::DeleteStepBlocks() {
  if (model_.Busy()) return false;
  CommitPreedit();
  std::optional<StepBlocks> blocks = FindStepBlocks(Lines(), step_start_line_);
  const bool from_start_line = blocks.has_value();
  if (!blocks) blocks = FindStepBlocks(Lines());
  if (!blocks) {
    emit Notice(QStringLiteral("文本中没有单步段。"));
    return false;
  }
  const StepBlocks removed = *blocks;
  Lines().SetText(kvt7::RemoveStepBlocks(Lines(), removed));
  const QString what = QStringLiteral("已删除第 %1 行起的 %2 个单步段（%3），可用撤销恢复。")
                           .arg(removed.start_line)
                           .arg(removed.block_count)
                           .arg(BlockWords(removed));
  if (from_start_line) {
    emit Notice(what);
  } else {
    // A start line below 1 counts as 1, as in the conversion.
    const std::int64_t named = std::max<std::int64_t>(step_start_line_, 1);
    emit Notice(QStringLiteral("第 %1 行起没有单步段。").arg(named) + what);
  }
  return true;
}

}  // namespace kvt7::ui
