// The path the preview draws: the moves of the text's lines as the motion
// reader stores them, and the stops, read in slices of lines so that a
// program of any size is read without holding up the window.
//
// A stop is where a step block follows a line: after the lines of the blocks
// the text holds, or, for a text that holds none, after the lines where
// Process would put them with the settings and rules given. Each is kept as
// the count of moves before it (the tool stands at the end of the last of
// them); stops at the same place one after another are kept once, and a run
// of stops one move apart (a stop after every line of moves) as one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/convert/step_blocks.h"
#include "core/convert/step_rules.h"
#include "core/convert/step_settings.h"
#include "core/text/motion.h"

namespace kvt7::ui {

struct PreviewPath {
  MotionMoves moves;
  // Stops at the counts first, first + 1, ... first + length - 1, ascending.
  struct StopRun {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    bool operator==(const StopRun&) const = default;
  };
  std::vector<StopRun> stops;
  std::int64_t stop_count = 0;  // stops of all lines, places repeated or not
  std::int64_t lines = 0;
  bool held_blocks = false;  // the stops are those of blocks the text holds
  // The extents of the end points and the arcs' extremes, mm; empty without moves.
  struct Box {
    MotionPoint min, max;
  };
  std::optional<Box> box;

  // The counts of moves before each stop place, one by one.
  std::vector<std::uint32_t> StopCounts() const {
    std::vector<std::uint32_t> counts;
    for (const StopRun& run : stops) {
      for (std::uint32_t i = 0; i < run.length; ++i) counts.push_back(run.first + i);
    }
    return counts;
  }
  // The tool's place after `count` moves.
  MotionPoint After(std::size_t count) const {
    return count == 0 ? moves.start : moves.StartOf(count);
  }
  // The moves of line `line` (from 1): [first, last).
  std::pair<std::size_t, std::size_t> MovesOf(std::int64_t line) const {
    return {moves.FirstMoveOf(line), moves.FirstMoveOf(line + 1)};
  }
  // Where the tool stands once line `line` has run.
  MotionPoint PositionAfterLine(std::int64_t line) const { return After(MovesOf(line).second); }
};

// Reads a path line by line: Line for each line in order, then Finish.
class PreviewPathReader {
 public:
  // `blocks`: the blocks the text holds, or nothing for stops by rule.
  PreviewPathReader(const TStepSettings& settings, const TStepRules& rules,
                    const std::optional<StepBlocks>& blocks, std::size_t expected_moves = 0);

  void Line(std::string_view bytes);
  std::int64_t lines() const { return number_; }
  PreviewPath Finish();

 private:
  void Stop();

  MotionStore store_;
  MotionReader reader_{store_};
  StepRuleDecider decider_;
  std::optional<StepBlocks> blocks_;
  PreviewPath path_;
  std::int64_t number_ = 0;
};

// The path of a whole text as lines (tests, the benchmark).
PreviewPath ReadPreviewPath(const std::vector<std::string_view>& lines,
                            const TStepSettings& settings, const TStepRules& rules,
                            const std::optional<StepBlocks>& blocks);

}  // namespace kvt7::ui
