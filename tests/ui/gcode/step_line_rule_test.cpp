// Colours and removal ask one rule for what a step block's line is
// (core/text/step_lines.h): a row painted as a block's line is one that the
// removal takes away, in memory and streaming, and no other.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/convert/step_blocks.h"
#include "core/convert/stream_steps.h"
#include "core/document/working_text.h"
#include "core/text/step_lines.h"
#include "ui/gcode/gcode_spans.h"

namespace kvt7 {
namespace {

bool Painted(std::string_view line) {
  GcodeSpan spans[8];
  const std::size_t n = GcodeSpans(line, CodePage::kGbk936, spans, 8);
  return n == 1 && spans[0].kind == GcodeSpanKind::kStepBlockRow;
}

// The texts in which `line` stands as a block's first line beside a dwell
// line that is surely one, and as its second line after a mode line that is.
std::string AsModeLine(std::string_view line) {
  return "X1\r\n" + std::string(line) + "\r\nG04P500\r\n";
}
std::string AsDwellLine(std::string_view line) {
  return "X1\r\nM301\r\n" + std::string(line) + "\r\n";
}

bool RemovedInMemory(const std::string& text) {
  WorkingText working;
  working.ReplaceText(text);
  return FindStepBlocks(working, 1).has_value();
}

bool RemovedStreaming(const std::string& text) {
  StreamStepFinder finder(CodePage::kGbk936);
  finder.Feed(text);
  return finder.Finish().has_value();
}

TEST(StepBlockLineRule, ColoursAndRemovalAgree) {
  struct Case {
    std::string_view line;
    bool block_line;
  } const cases[] = {
      {"M301", true},
      {"M416", true},
      {"M300", true},  // no port selected
      {"M400", true},
      {"M303", true},
      {"M317", false},  // no such port
      {"M399", false},
      {"M201", false},
      {"M30", false},
      {"M3010", false},
      {"M3 01", false},
      {"M301 ", false},
      {" M301", false},
      {"\tM301", false},
      {"m301", false},
      {"G04P500", true},
      {"G04P0", true},
      {"G04P-5", true},
      {"G04P2147483647", true},
      {"G04P-2147483648", true},
      {"G04P", false},
      {"G04P007", false},
      {"G04P0500", false},
      {"G04P-0", false},
      {"G04P+5", false},
      {"G04P 5", false},
      {"G04 P500", false},
      {" G04P500", false},
      {"G04P500 ", false},
      {"g04p500", false},
      {"G04p500", false},
      {"G4P500", false},
      {"G04P2147483648", false},
      {"G04P1.5", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const bool in_memory =
        RemovedInMemory(AsModeLine(c.line)) || RemovedInMemory(AsDwellLine(c.line));
    const bool streaming =
        RemovedStreaming(AsModeLine(c.line)) || RemovedStreaming(AsDwellLine(c.line));
    EXPECT_EQ(IsStepBlockLine(c.line), c.block_line) << c.line;
    EXPECT_EQ(Painted(c.line), c.block_line) << c.line;
    EXPECT_EQ(in_memory, c.block_line) << c.line;
    EXPECT_EQ(streaming, c.block_line) << c.line;
  }
}

}  // namespace
}  // namespace kvt7
