#include "ui/preview/preview_path.h"

#include <algorithm>

namespace kvt7::ui {

namespace {

void Extend(std::optional<PreviewPath::Box>& box, const MotionPoint& p) {
  if (!box.has_value()) {
    box = PreviewPath::Box{p, p};
    return;
  }
  box->min = {std::min(box->min.x, p.x), std::min(box->min.y, p.y), std::min(box->min.z, p.z)};
  box->max = {std::max(box->max.x, p.x), std::max(box->max.y, p.y), std::max(box->max.z, p.z)};
}

}  // namespace

PreviewPathReader::PreviewPathReader(const TStepSettings& settings, const TStepRules& rules,
                                     const std::optional<StepBlocks>& blocks,
                                     std::size_t expected_moves)
    : decider_(settings, rules), blocks_(blocks) {
  (void)expected_moves;
  path_.held_blocks = blocks.has_value();
}

void PreviewPathReader::Line(std::string_view bytes) {
  reader_.Line(bytes);
  ++number_;
  if (blocks_.has_value()) {
    // The text holds blocks: a program line is followed by the two lines of
    // its block, from the blocks' first line on.
    const std::int64_t from = blocks_->start_line;
    const std::int64_t k = number_ - from;
    if (k >= 0 && k % 3 == 0 && k / 3 < blocks_->block_count) Stop();
  } else if (decider_.Next(number_, reader_.line(), reader_.state()) != kNoBlock) {
    Stop();
  }
}

void PreviewPathReader::Stop() {
  ++path_.stop_count;
  const auto count = static_cast<std::uint32_t>(store_.moves().moves.size());
  if (!path_.stops.empty()) {
    PreviewPath::StopRun& last = path_.stops.back();
    if (last.first + last.length - 1 == count) return;
    if (last.first + last.length == count) {
      ++last.length;
      return;
    }
  }
  path_.stops.push_back({count, 1});
}

PreviewPath PreviewPathReader::Finish() {
  path_.moves = store_.Take();
  path_.moves.moves.shrink_to_fit();
  path_.lines = number_;
  const MotionMoves& m = path_.moves;
  if (!m.moves.empty()) Extend(path_.box, m.start);
  for (const MotionMove& move : m.moves) Extend(path_.box, {move.x, move.y, move.z});
  for (const MotionArc& arc : m.arcs) {
    // The extremes of an arc, closely enough for a view: points along it.
    for (int i = 1; i < 16; ++i) Extend(path_.box, PointOn(m, arc.move, i / 16.0));
  }
  return std::move(path_);
}

PreviewPath ReadPreviewPath(const std::vector<std::string_view>& lines,
                            const TStepSettings& settings, const TStepRules& rules,
                            const std::optional<StepBlocks>& blocks) {
  PreviewPathReader reader(settings, rules, blocks);
  for (std::string_view line : lines) reader.Line(line);
  return reader.Finish();
}

}  // namespace kvt7::ui
