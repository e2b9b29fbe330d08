// The places of step blocks under the rules in force, for the gutter: which
// lines of the box's text a block will follow when it is processed, asked
// for the rows on the screen, anywhere in a text of hundreds of megabytes,
// at once after a change of the rules.
//
// The rules themselves are the conversion's (StepRuleDecider,
// core/convert/step_rules.h): nothing here decides a place. What is kept is
// what the decider reads of each line, which does not depend on the rules:
// the line's kind, block-delete mark, axis, non-motion G, tool change and N
// words (GcodeLineReader) and whether it is after the program end and in
// rapid motion (GcodeProgramReader), four bytes a line, read once per text
// in slices. A change of the rules then costs one pass of the decider over
// those facts (no byte of the text is read again), which notes at every
// 4096th line how many lines passed the rules before it but the every-K
// count; the rows on the screen are decided from the checkpoint before
// them, by a decider whose count is set by feeding it that many (modulo K)
// lines that pass every rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/convert/step_rules.h"
#include "core/convert/step_settings.h"
#include "core/text/gcode_line.h"

namespace kvt7 {
class TextStore;
}

namespace kvt7::ui {

class LineFacts {
 public:
  // Starts reading the facts of `store`'s first `lines` lines anew.
  void Start(std::size_t lines);
  // Reads about `budget` bytes of lines further; true when every line is read.
  bool Step(const TextStore& store, std::size_t budget);
  bool Done() const { return reading_ == lines_ && started_; }
  // Gives the facts' memory back; nothing is read until the next Start.
  void Clear();
  std::size_t LineCount() const { return lines_; }

  // Takes `settings` (only the start line matters) and `rules` for the
  // places asked for next: one pass over the facts.
  void SetRules(const TStepSettings& settings, const TStepRules& rules);
  // Whether a block follows each of the lines [first, last) (with last at
  // most LineCount()), into `out`. Costs time in proportion to the rows
  // asked for and at most 4096 more.
  void PlacesOf(std::size_t first, std::size_t last, std::vector<bool>& out) const;

 private:
  static constexpr std::size_t kCheckpoint = 4096;
  using Fact = std::uint32_t;
  Fact FactOf(const GcodeLine& line, const GcodeLineState& state, std::size_t index);
  // The line and the state the decider reads, as the fact of line `index`
  // keeps them.
  void Restore(std::size_t index, GcodeLine& line, GcodeLineState& state) const;

  std::vector<Fact> facts_;
  std::unordered_map<std::size_t, std::int64_t> large_n_;  // N values kept aside
  std::size_t lines_ = 0;
  std::size_t reading_ = 0;
  bool started_ = false;
  GcodeLineReader reader_;
  GcodeProgramReader program_;

  TStepSettings settings_;
  TStepRules rules_;
  TStepRules passing_;                // rules_ with every K 1: which lines pass
  std::vector<std::int64_t> passed_;  // lines passed before each checkpoint
};

}  // namespace kvt7::ui
