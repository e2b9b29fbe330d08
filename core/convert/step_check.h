// The check of a conversion: warnings, each with the number of its line (from
// 1, in the text before processing), where a step block would do harm or the
// settings look wrong:
//   comp   a block after a line with cutter radius compensation on after it
//          (from G41 or G42 until G40): a stop there changes the corner
//          solution, and some controls stop with an alarm;
//   cycle  a block after a line with a canned cycle active after it (G73,
//          G74, G76, G81-G89 until G80 or another motion code);
//   end    a block after the program end or a line after it;
//   call   a block after a subprogram call or return (M98, M99): one stop
//          for the whole subprogram;
//   own    a program line that reads like a step block's line itself
//          (GcodeLine::step_like: "M3" or "M4" and two digits, or "G04P" and
//          a whole number, alone on the line apart from spaces and tabs): a
//          second conversion doubles the blocks, and a removal could not tell
//          them apart; warned whether or not a block follows the line;
//   port   no input port selected (the blocks read M300 or M400), and
//   dwell  a negative dwell: each once, at the first line that gets a
//          block, and only when the block lines use {port} or {dwell} /
//          {seconds}.
// A line warns of each kind at most once, in the order above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/convert/single_step.h"
#include "core/convert/step_rules.h"
#include "core/text/code_page.h"
#include "core/text/gcode_line.h"

namespace kvt7 {

enum class StepWarningKind : std::uint8_t { kComp, kCycle, kEnd, kCall, kOwn, kPort, kDwell };

struct StepWarning {
  std::int64_t line = 0;
  StepWarningKind kind = StepWarningKind::kComp;

  bool operator==(const StepWarning&) const = default;
};

// The kind's short name: "comp", "cycle", "end", "call", "own", "port",
// "dwell".
std::string_view StepWarningName(StepWarningKind kind);
// What the warning says, in a sentence without a final stop
// ("a step block falls while cutter radius compensation is on").
std::string_view StepWarningText(StepWarningKind kind);

// The check over the lines in order: each line's facts and where the rules
// put a block. Warnings go to `warn` as they are found, in the order of the
// lines; nothing is kept, so a text of any length is checked in constant
// memory.
class StepChecker {
 public:
  StepChecker(const TStepSettings& settings, const TStepRules& rules);

  template <class Warn>
  void Line(std::int64_t number, const GcodeLine& line, const GcodeLineState& state,
            StepPlace place, Warn&& warn) {
    const bool block = place >= 0;
    if (block && state.compensation) warn(StepWarning{number, StepWarningKind::kComp});
    if (block && state.cycle) warn(StepWarning{number, StepWarningKind::kCycle});
    if (block && state.after_end) warn(StepWarning{number, StepWarningKind::kEnd});
    if (block && line.call) warn(StepWarning{number, StepWarningKind::kCall});
    if (line.step_like) warn(StepWarning{number, StepWarningKind::kOwn});
    if (block && !first_block_seen_) {
      first_block_seen_ = true;
      if (no_port_) warn(StepWarning{number, StepWarningKind::kPort});
      if (negative_dwell_) warn(StepWarning{number, StepWarningKind::kDwell});
    }
  }

 private:
  bool no_port_;
  bool negative_dwell_;
  bool first_block_seen_ = false;
};

// The check of a whole text's lines (as the conversion reads them), with the
// warnings in the order of the lines.
template <LineSource Source>
std::vector<StepWarning> CheckSteps(const Source& text, const TStepSettings& settings,
                                    const TStepRules& rules) {
  std::vector<StepWarning> warnings;
  GcodeLineReader reader;
  GcodeProgramReader program;
  StepRuleDecider decider(settings, rules);
  StepChecker checker(settings, rules);
  const std::size_t n = text.LineCount();
  for (std::size_t i = 0; i < n; ++i) {
    const GcodeLine& line = reader.Read(text.Line(i));
    const GcodeLineState state = program.Next(line);
    const auto number = static_cast<std::int64_t>(i) + 1;
    checker.Line(number, line, state, decider.Next(number, line, state),
                 [&](const StepWarning& w) { warnings.push_back(w); });
  }
  return warnings;
}

// The check of a stream of any length in constant memory, its lines read by
// the break rule of a code page as loading the same bytes reads them: the
// same warnings as CheckSteps on the loaded text, given to `warn` as the
// lines end.
class StreamStepChecker {
 public:
  using Warn = std::function<void(const StepWarning&)>;

  StreamStepChecker(const TStepSettings& settings, const TStepRules& rules, CodePage cp, Warn warn);
  ~StreamStepChecker();
  StreamStepChecker(const StreamStepChecker&) = delete;
  StreamStepChecker& operator=(const StreamStepChecker&) = delete;

  // As StreamConverter::Feed and SetCodePage: the offset of a NUL byte in
  // the whole input (the chunk is then not read), else npos.
  std::size_t Feed(std::string_view chunk);
  void SetCodePage(CodePage cp);
  // Ends the input: the last line, if it has no break, is checked too.
  void Finish();

  std::uint64_t bytes_in() const { return bytes_in_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t bytes_in_ = 0;
};

}  // namespace kvt7
