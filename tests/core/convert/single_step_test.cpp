/*
 * Checks the conversion that writes a two-line step block after each program line from the start
 * line on. BuildStepBlock is tested alone first, then ConvertToSingleStep on short texts through
 * Convert, on its own output, on another line source and on whole part programs. The results are
 * compared byte for byte, since texts may hold GBK or stray bytes that must come through as they
 * are.
 */
#include "core/convert/single_step.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/working_text.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

namespace kvt7 {
namespace {

using testing::Escaped;

// The arguments are port, contact, start line and dwell, the last two as text.
const auto Settings = testing::StepSettings;

// The text goes through a WorkingText, so its rules for splitting lines are part of what these
// tests check.
std::string Convert(const std::string& text, const TStepSettings& settings) {
  WorkingText working;
  working.ReplaceText(text);
  return ConvertToSingleStep(working, settings);
}

// The M number is 301 + port for contact 0 and 401 + port for the other contacts listed: port 9
// with contact 1 gives 410, and port -1 with contact 0 gives 300. The dwell text follows G04P
// unchanged, even when empty.
TEST(BuildStepBlock, WritesModeCodePortAndDwell) {
  struct Case {
    int port, contact;
    const char* dwell;
    const char* block;
  } const cases[] = {
      {0, 0, "500", "M301\r\nG04P500\r\n"},
      {8, 0, "500", "M309\r\nG04P500\r\n"},
      {9, 1, "1000", "M410\r\nG04P1000\r\n"},
      {15, 1, "500", "M416\r\nG04P500\r\n"},
      {-1, 0, "500", "M300\r\nG04P500\r\n"},
      {-1, -1, "500", "M400\r\nG04P500\r\n"},
      {3, -1, "0", "M404\r\nG04P0\r\n"},
      {0, 0, "-5", "M301\r\nG04P-5\r\n"},
      {0, 0, "", "M301\r\nG04P\r\n"},
      {0, 0, "abc \xD6\xD0", "M301\r\nG04Pabc \xD6\xD0\r\n"},  // never parsed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaped(BuildStepBlock(Settings(c.port, c.contact, "1", c.dwell))), Escaped(c.block));
  }
}

TEST(ConvertToSingleStep, WorkedExamples) {
  const std::string program = "G00 X0 Y0\r\nG01 X10 F100\r\nM30";
  const std::string first = Convert(program, TStepSettings{});
  // The three lines take 24 characters and 6 for their breaks, and each block 15: 30 + 3 * 15 =
  // 75. The second result has two blocks of 16: 30 + 32 = 62.
  EXPECT_EQ(first.size(), 75u);
  EXPECT_EQ(first,
            "G00 X0 Y0\r\nM301\r\nG04P500\r\nG01 X10 F100\r\nM301\r\nG04P500\r\n"
            "M30\r\nM301\r\nG04P500\r\n");
  const std::string second = Convert(program, Settings(9, 1, "2", "1000"));
  EXPECT_EQ(second.size(), 62u);
  EXPECT_EQ(second, "G00 X0 Y0\r\nG01 X10 F100\r\nM410\r\nG04P1000\r\nM30\r\nM410\r\nG04P1000\r\n");
}

// Line n, counted from 1, gets a block when n is at least the start. Text that is no number, and
// numbers below 1, act like 1; "12 " with its trailing blank does too, as a 12 would leave these
// three lines without blocks. "$3" is read as hexadecimal 3.
TEST(ConvertToSingleStep, StartLineDecidesWhereBlocksBegin) {
  const std::string program = "A\r\nB\r\nC\r\n";
  const std::string b = "M301\r\nG04P500\r\n";
  const std::string all = "A\r\n" + b + "B\r\n" + b + "C\r\n" + b;
  struct Case {
    const char* start;
    std::string result;
  } const cases[] = {
      {"1", all},
      {"0", all},
      {"-7", all},
      {"-2147483648", all},
      {"", all},
      {"abc", all},
      {"12 ", all},
      {"2", "A\r\nB\r\n" + b + "C\r\n" + b},
      {"3", "A\r\nB\r\nC\r\n" + b},
      {"$3", "A\r\nB\r\nC\r\n" + b},
      {"4", "A\r\nB\r\nC\r\n"},
      {"2147483647", "A\r\nB\r\nC\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaped(Convert(program, Settings(0, 0, c.start, "500"))), Escaped(c.result))
        << "start " << c.start;
  }
}

// A last line without a break gains a CR LF so that its block starts on a new line. Empty text has
// no line and stays empty, while a blank line counts and gets its block.
TEST(ConvertToSingleStep, LinesAreCopiedAsTheyAre) {
  const std::string b = "M301\r\nG04P500\r\n";
  struct Case {
    const char* name;
    std::string text, result;
  } const cases[] = {
      {"empty", "", ""},
      {"one_line_no_break", "M30", "M30\r\n" + b},
      {"final_break_opens_no_line", "M30\r\n", "M30\r\n" + b},
      {"blank_lines", "\r\n\r\n", "\r\n" + b + "\r\n" + b},
      {"gbk_and_high_bytes", "(\xB5\xB6\xBE\xDF \x80\xFF)\t ",
       "(\xB5\xB6\xBE\xDF \x80\xFF)\t \r\n" + b},
      {"hint_line", "\xC7\xEB\xCF\xC8\xC9\xE8\xD6\xC3\r\n",
       "\xC7\xEB\xCF\xC8\xC9\xE8\xD6\xC3\r\n" + b},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaped(Convert(c.text, TStepSettings{})), Escaped(c.result)) << c.name;
  }
}

TEST(ConvertToSingleStep, ConvertingAgainTreatsBlocksAsLines) {
  WorkingText text;
  text.ReplaceText("G00 X0 Y0\r\nG01 X10 F100\r\nM30");
  // The argument is built in full from the old text before ReplaceText runs. Each pass triples the
  // lines, 3 to 9 to 27, so old line i ends up at 3 * i.
  text.ReplaceText(ConvertToSingleStep(text, TStepSettings{}));
  EXPECT_EQ(text.LineCount(), 9u);
  text.ReplaceText(ConvertToSingleStep(text, TStepSettings{}));
  EXPECT_EQ(text.LineCount(), 27u);
  EXPECT_EQ(text.Line(3), "M301");  // an earlier block line, followed by a block of its own
  EXPECT_EQ(text.Line(4), "M301");
}

// A line source that is not a working text: lines held in a vector.
struct VectorLines {
  std::vector<std::string> lines;
  // This and Line are all that the conversion needs from a source, which is why a plain struct
  // will do.
  std::size_t LineCount() const { return lines.size(); }
  const std::string& Line(std::size_t i) const { return lines[i]; }
};

TEST(ConvertToSingleStep, WorksOnAnyLineSource) {
  const VectorLines source{{"G0", "", "M30"}};
  EXPECT_EQ(ConvertToSingleStep(source, Settings(1, 1, "3", "7")),
            "G0\r\n\r\nM30\r\nM402\r\nG04P7\r\n");
}

// A line as it reads after the conversion: a line that ends in a lone lead
// byte takes along the CR of the CR LF written after it.
std::string AsConverted(std::string_view line) {
  bool lone_lead_at_end = false;
  // Must scan from the front: trail bytes can lie in the lead range too, so the last byte alone
  // does not tell. In "\xB5\xB6" the second byte belongs to the first and nothing is added; in
  // "A\xB5" the last byte is a lone lead.
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const bool lead = byte >= 0x81 && byte <= 0xFE;
    lone_lead_at_end = lead && i + 1 == line.size();
    // A lead byte takes the next byte along unless it is the last one or a NUL follows; then it
    // counts as a single byte.
    i += lead && i + 1 < line.size() && line[i + 1] != '\0' ? std::size_t{2} : std::size_t{1};
  }
  std::string converted(line);
  if (lone_lead_at_end) converted += '\r';
  return converted;
}

// Every line of a loaded program, kept as it is, then the block after it.
void ExpectBlockAfterEveryLine(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    WorkingText text;
    kvt7::testing::LoadFromFile(text, file);
    const std::size_t n = text.LineCount();
    ASSERT_GT(n, 5u);
    WorkingText converted;
    converted.ReplaceText(ConvertToSingleStep(text, Settings(2, 1, "1", "250")));
    // Checked before the loop, whose highest index is 3 * (n - 1) + 2 = 3 * n - 1. It also shows
    // that a line which took in a CR is still ended by the LF after it.
    ASSERT_EQ(converted.LineCount(), 3 * n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(Escaped(converted.Line(3 * i)), Escaped(AsConverted(text.Line(i))));
      ASSERT_EQ(converted.Line(3 * i + 1), "M403");
      ASSERT_EQ(converted.Line(3 * i + 2), "G04P250");
    }
  }
}

TEST(ConvertToSingleStep, OwnPartProgramsGetABlockAfterEveryLine) {
  const std::vector<std::string> files = testing::OwnPartPrograms();
  // With an empty list the check below would loop over nothing and pass.
  ASSERT_GE(files.size(), 4u) << "part programs missing in " << KVT7_TEST_DATA_DIR;
  ExpectBlockAfterEveryLine(files);
}

TEST(ConvertToSingleStep, RealSamplesGetABlockAfterEveryLine) {
  KVT7_REQUIRE_SAMPLES(files);
  ExpectBlockAfterEveryLine(files);
}

}  // namespace
}  // namespace kvt7
