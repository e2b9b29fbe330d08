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
  step_walk_.started = false;
  // After Open, Process or an undo of them the blocks are looked for at
  // once; typing restarts the wait at each key.
  find_step_blocks_.start(whole ? 0 : kRestMs, this);
}

bool TMemo::WalkStepBlocks(std::size_t blocks) {
  // Lines are read by copying their few bytes: the gap stays where the
  // typing left it (reading through Lines() would move it to the end, and
  // the next key would move it back, across the whole text).
  const TextStore& text = store();
  std::string line;
  const auto read = [&](std::size_t i) -> const std::string& {
    line.clear();
    const std::size_t start = text.RowStart(i);
    text.CopyTo(start, std::min(text.RowEnd(i) - start, kStepLineMaxSize + 1), line);
    return line;
  };
  const auto is = [&](std::size_t i, const std::string& wanted) {
    const std::size_t start = text.RowStart(i);
    return text.RowEnd(i) - start == wanted.size() && read(i) == wanted;
  };
  StepWalk& walk = step_walk_;
  std::optional<StepBlocks> found;
  if (!walk.started) {
    walk.started = true;
    walk.lines = Lines().LineCount();
    const std::size_t n = walk.lines;
    // Most texts hold none: the last two lines tell at once.
    if (n >= 3 && IsStepModeLine(read(n - 2)) && IsStepDwellLine(read(n - 1))) {
      walk.block.mode_line = read(n - 2);
      walk.block.dwell_line = read(n - 1);
      walk.at = n - 3;
    } else {
      walk.at = n;  // none
    }
  }
  if (walk.at < walk.lines) {
    for (; blocks > 0 && walk.at >= 3; --blocks) {
      if (!is(walk.at - 2, walk.block.mode_line) || !is(walk.at - 1, walk.block.dwell_line)) {
        break;
      }
      walk.at -= 3;
    }
    if (blocks == 0 && walk.at >= 3) return false;
    found = StepBlocks{static_cast<std::int64_t>(walk.at) + 1,
                       static_cast<std::int64_t>((walk.lines - walk.at) / 3), walk.block};
  }
  step_blocks_stale_ = false;
  walk.started = false;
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
  if (work_.running) return false;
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
