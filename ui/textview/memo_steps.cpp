// Step blocks in the box's text: looked for once the text rests, shown in the
// gutter, removed from the context menu.
#include <QTimerEvent>

#include "core/convert/step_blocks.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

// How long the text must rest after a hand edit before the blocks are looked
// for again: the walk reads every line from the blocks' start, which on a
// processed text of 100 MB is the whole text.
constexpr int kRestMs = 400;

QString BlockWords(const StepBlocks& blocks) {
  return QStringLiteral("%1 / %2").arg(QString::fromLatin1(blocks.block.mode_line),
                                       QString::fromLatin1(blocks.block.dwell_line));
}

}  // namespace

void TMemo::StepBlocksStale(bool whole) {
  step_blocks_stale_ = true;
  // After Open, Process or an undo of them the blocks are shown at once;
  // typing restarts the wait at each key.
  find_step_blocks_.start(whole ? 0 : kRestMs, this);
}

const std::optional<StepBlocks>& TMemo::FoundStepBlocks() {
  if (!step_blocks_stale_) return step_blocks_;
  step_blocks_stale_ = false;
  find_step_blocks_.stop();
  std::optional<StepBlocks> found;
  const std::size_t n = Lines().LineCount();
  // Most texts hold none: the last two lines tell at once.
  if (n >= 3 && IsStepDwellLine(Lines().Line(n - 1)) && IsStepModeLine(Lines().Line(n - 2))) {
    found = FindStepBlocks(Lines());
  }
  if (found != step_blocks_) {
    step_blocks_ = std::move(found);
    gutter_->update();
  }
  return step_blocks_;
}

bool TMemo::DeleteStepBlocks() {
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
    emit Notice(QStringLiteral("第 %1 行起没有单步段。").arg(step_start_line_) + what);
  }
  return true;
}

}  // namespace kvt7::ui
