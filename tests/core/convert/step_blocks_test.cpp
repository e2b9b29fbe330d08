#include "core/convert/step_blocks.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/stream_steps.h"
#include "core/document/working_text.h"
#include "core/text/number_text.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::Escaped;

const auto Settings = testing::StepSettings;
const std::string kBlock = "M301\r\nG04P500\r\n";

// The working text after `text` replaced it (breaks made CR LF).
std::string Loaded(std::string_view text, CodePage cp) {
  WorkingText working(cp);
  working.ReplaceText(text);
  return std::string(working.Text());
}

// What Process leaves in the box: the conversion, then the text replaced.
std::string Processed(std::string_view text, const TStepSettings& settings, CodePage cp) {
  WorkingText working(cp);
  working.ReplaceText(text);
  working.ReplaceText(ConvertToSingleStep(working, settings));
  return std::string(working.Text());
}

// The text's lines, each followed by CR LF.
std::string LinesWithBreaks(std::string_view text, CodePage cp) {
  WorkingText working(cp);
  working.ReplaceText(text);
  std::string out;
  for (std::size_t i = 0; i < working.LineCount(); ++i) {
    out.append(working.Line(i));
    out += "\r\n";
  }
  return out;
}

std::int64_t LineCount(std::string_view text, CodePage cp = CodePage::kGbk936) {
  WorkingText working(cp);
  working.ReplaceText(text);
  return static_cast<std::int64_t>(working.LineCount());
}

std::string Describe(const std::optional<StepBlocks>& blocks) {
  if (!blocks) return "none";
  return "from " + std::to_string(blocks->start_line) + ", " + std::to_string(blocks->block_count) +
         " blocks " + blocks->block.mode_line + " " + blocks->block.dwell_line;
}

std::string Streamed(StreamStepFinder& finder, std::string_view bytes, std::size_t chunk) {
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    EXPECT_EQ(finder.Feed(bytes.substr(at, chunk)), std::string_view::npos);
  }
  return Describe(finder.Finish());
}

std::string FoundByStream(std::string_view bytes, CodePage cp, std::size_t chunk) {
  StreamStepFinder finder(cp);
  return Streamed(finder, bytes, chunk);
}

struct Replaced {
  std::string out;
  std::optional<StepBlocks> blocks;
};

Replaced ReplacedByStream(std::string_view bytes, std::int64_t start,
                          const std::optional<TStepSettings>& settings, CodePage cp,
                          std::size_t chunk, std::size_t buffer = 64) {
  Replaced result;
  StreamStepReplacer replacer(
      start, settings, cp, [&](std::string_view piece) { result.out.append(piece); }, buffer);
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    EXPECT_EQ(replacer.Feed(bytes.substr(at, chunk)), std::string_view::npos);
  }
  result.blocks = replacer.Finish();
  return result;
}

TEST(StepBlockLines, OnlyWhatTheConversionWrites) {
  struct Case {
    const char* line;
    bool mode, dwell;
  } const cases[] = {
      {"M301", true, false},           {"M416", true, false},
      {"M300", true, false},  // no port selected
      {"M400", true, false},           {"M316", true, false},
      {"M317", false, false},  // no such port
      {"M399", false, false},          {"M201", false, false},
      {"M30", false, false},           {"M3010", false, false},
      {"M301 ", false, false},         {"m301", false, false},
      {"M3O1", false, false},          {"G04P500", false, true},
      {"G04P0", false, true},          {"G04P-5", false, true},
      {"G04P2147483647", false, true}, {"G04P-2147483648", false, true},
      {"G04P", false, false},  // an empty dwell is never the normalised form
      {"G04P0500", false, false},      {"G04P-0", false, false},
      {"G04P+5", false, false},        {"G04P 5", false, false},
      {"G04P$1F4", false, false},      {"G04P2147483648", false, false},
      {"G04P500 ", false, false},      {"G04P1.5", false, false},
      {"G4P500", false, false},        {"g04p500", false, false},
      {"G04 P500", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStepModeLine(c.line), c.mode) << c.line;
    EXPECT_EQ(IsStepDwellLine(c.line), c.dwell) << c.line;
  }
}

TEST(StepBlock, GivesTheSettingsThatWriteIt) {
  struct Case {
    int port, contact;
    const char* dwell;
  } const cases[] = {{0, 0, "500"}, {15, 1, "-16"}, {-1, 1, "0"}, {8, 0, "2147483647"}};
  for (const auto& c : cases) {
    const TStepSettings settings = Settings(c.port, c.contact, "4", c.dwell);
    const std::string text = "A\r\nB\r\nC\r\nD\r\nE\r\n";
    WorkingText processed;
    processed.ReplaceText(Processed(text, settings, CodePage::kGbk936));
    const std::optional<StepBlocks> found = FindStepBlocks(processed);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->start_line, 4);
    EXPECT_EQ(found->block.Text(), BuildStepBlock(settings));
    const TStepSettings back = found->block.Settings(found->start_line);
    EXPECT_EQ(back.PortIndex, c.port);
    EXPECT_EQ(back.ContactIndex, c.contact == 0 ? 0 : 1);
    EXPECT_EQ(back.DwellText, c.dwell);
    EXPECT_EQ(back.StartLineText, "4");
  }
}

// Texts as they stand, the earliest start line, and which given start lines
// hold; each row is checked in memory and streamed, at every chunk size.
TEST(FindStepBlocks, EarliestAndGivenStartLines) {
  const std::string b = kBlock;
  const std::string b2 = "M302\r\nG04P500\r\n";
  struct Case {
    const char* name;
    std::string text;
    CodePage cp;
    std::string earliest;
    std::vector<std::int64_t> holding;      // start lines that hold
    std::vector<std::int64_t> not_holding;  // start lines that do not
  } const cases[] = {
      {"empty", "", CodePage::kGbk936, "none", {}, {1, 0}},
      {"one line", "G0\r\n", CodePage::kGbk936, "none", {}, {1}},
      {"a block with no line before it", b, CodePage::kGbk936, "none", {}, {1}},
      {"every line",
       "A\r\n" + b + "B\r\n" + b + "C\r\n" + b,
       CodePage::kGbk936,
       "from 1, 3 blocks M301 G04P500",
       {1, 4, 7, 0, -5},
       {2, 3, 5, 8, 10}},
      {"from line 2",
       "A\r\nB\r\n" + b + "C\r\n" + b,
       CodePage::kGbk936,
       "from 2, 2 blocks M301 G04P500",
       {2, 5},
       {1, 3, 4, 0}},
      {"no final break",
       "A\r\n" + b + "B\r\nM301\r\nG04P500",
       CodePage::kGbk936,
       "from 1, 2 blocks M301 G04P500",
       {1, 4},
       {2}},
      {"a blank line at the end", "A\r\n" + b + "\r\n", CodePage::kGbk936, "none", {}, {1, 4}},
      {"blank lines with blocks",
       "\r\n" + b + "\r\n" + b,
       CodePage::kGbk936,
       "from 1, 2 blocks M301 G04P500",
       {1, 4},
       {}},
      {"a different block earlier",
       "A\r\n" + b + "B\r\n" + b2 + "C\r\n" + b2,
       CodePage::kGbk936,
       "from 4, 2 blocks M302 G04P500",
       {4, 7},
       {1}},
      {"a line without a block in between",
       "A\r\n" + b + "B\r\nC\r\n" + b,
       CodePage::kGbk936,
       "from 5, 1 blocks M301 G04P500",
       {5},
       {1, 2, 4}},
      // A program's own lines that read like a block: from line 4 the blocks
      // are Process's, the earliest start takes the program's lines too.
      {"program lines like a block",
       "A\r\n" + b + "B\r\n" + b,
       CodePage::kGbk936,
       "from 1, 2 blocks M301 G04P500",
       {1, 4},
       {2}},
      {"dwell not normalised", "A\r\nM301\r\nG04P0500\r\n", CodePage::kGbk936, "none", {}, {1}},
      {"port beyond 16", "A\r\nM317\r\nG04P500\r\n", CodePage::kGbk936, "none", {}, {1}},
      // A lead byte takes the CR after it along in GBK, not in UTF-8.
      {"lead byte before CR, GBK",
       "X\xB5\r\r\n" + b,
       CodePage::kGbk936,
       "from 1, 1 blocks M301 G04P500",
       {1},
       {2}},
      {"lead byte before CR, UTF-8",
       "X\xB5\r\r\n" + b,
       CodePage::kUtf8,
       "from 2, 1 blocks M301 G04P500",
       {2},
       {1}},
      {"lone LF and CR",
       "A\n" + std::string("M301\rG04P500\n") + "B\rM301\nG04P500",
       CodePage::kSingleByte,
       "from 1, 2 blocks M301 G04P500",
       {1, 4},
       {}},
      {"Chinese comments",
       "(\xD6\xD0\xCE\xC4)\r\n" + b + "(\xB5\xB6)\r\n" + b,
       CodePage::kGbk936,
       "from 1, 2 blocks M301 G04P500",
       {1},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingText text(c.cp);
    text.ReplaceText(c.text);
    EXPECT_EQ(Describe(FindStepBlocks(text)), c.earliest);
    for (const std::int64_t start : c.holding) {
      const std::optional<StepBlocks> from = FindStepBlocks(text, start);
      ASSERT_TRUE(from.has_value()) << "start " << start;
      EXPECT_EQ(from->start_line, start < 1 ? 1 : start);
    }
    for (const std::int64_t start : c.not_holding) {
      EXPECT_FALSE(FindStepBlocks(text, start).has_value()) << "start " << start;
    }
    for (std::size_t chunk = 1; chunk <= c.text.size() + 1; ++chunk) {
      ASSERT_EQ(FoundByStream(c.text, c.cp, chunk), c.earliest) << "chunk " << chunk;
    }
    // Walked a few blocks at a time, as the text box walks a long text.
    for (std::size_t slice = 1; slice <= 3; ++slice) {
      StepBlockWalk walk;
      walk.Start(text);
      int steps = 0;
      while (!walk.Step(text, slice)) ASSERT_LT(++steps, 100) << "the walk never ends";
      EXPECT_EQ(Describe(walk.Result()), c.earliest) << "slice " << slice;
    }
  }
}

// A line source that makes each line anew, as a text whose lines are not
// stored whole may.
struct MadeLines {
  std::vector<std::string> lines;
  std::size_t LineCount() const { return lines.size(); }
  std::string Line(std::size_t i) const { return lines[i]; }
};

TEST(FindStepBlocks, WorksOnAnyLineSource) {
  const MadeLines source{{"G0", "M410", "G04P7", "", "M410", "G04P7"}};
  EXPECT_EQ(Describe(FindStepBlocks(source)), "from 1, 2 blocks M410 G04P7");
  EXPECT_EQ(Describe(FindStepBlocks(source, 4)), "from 4, 1 blocks M410 G04P7");
  EXPECT_EQ(RemoveStepBlocks(source, *FindStepBlocks(source)), "G0\r\n\r\n");
}

TEST(RemoveStepBlocks, KeepsTheLinesBeforeEachBlock) {
  const std::string b = kBlock;
  struct Case {
    std::string text;
    std::int64_t start;
    std::string removed;
  } const cases[] = {
      {"A\r\n" + b + "B\r\n" + b, 1, "A\r\nB\r\n"},
      {"A\r\n" + b + "B\r\n" + b, 4, "A\r\nM301\r\nG04P500\r\nB\r\n"},
      {"A\r\nB\r\n" + b + "C\r\nM301\r\nG04P500", 2, "A\r\nB\r\nC\r\n"},
      {"\r\n" + b + "\r\n" + b, 1, "\r\n\r\n"},
      {"X\xB5\r\r\n" + b, 1, "X\xB5\r\r\n"},
  };
  for (const auto& c : cases) {
    WorkingText text;
    text.ReplaceText(c.text);
    const std::optional<StepBlocks> blocks = FindStepBlocks(text, c.start);
    ASSERT_TRUE(blocks.has_value()) << Escaped(c.text);
    EXPECT_EQ(Escaped(RemoveStepBlocks(text, *blocks)), Escaped(c.removed));
    EXPECT_EQ(blocks->LinesAfterRemoval(static_cast<std::int64_t>(text.LineCount())),
              LineCount(c.removed));
    for (std::size_t i = 0; i < text.LineCount(); ++i) {
      const bool block_line = text.Line(i) == "M301" || text.Line(i) == "G04P500";
      EXPECT_EQ(blocks->IsBlockLine(i), block_line && static_cast<std::int64_t>(i) >= c.start)
          << Escaped(c.text) << " line " << i;
    }
    // The same streamed, and with new blocks.
    for (std::size_t chunk = 1; chunk <= c.text.size() + 1; ++chunk) {
      const Replaced removed =
          ReplacedByStream(c.text, c.start, std::nullopt, CodePage::kGbk936, chunk);
      ASSERT_EQ(Escaped(removed.out), Escaped(c.removed)) << "chunk " << chunk;
      ASSERT_EQ(Describe(removed.blocks), Describe(blocks));
      const TStepSettings port3 = Settings(2, 1, std::to_string(c.start), "1000");
      const Replaced replaced = ReplacedByStream(c.text, c.start, port3, CodePage::kGbk936, chunk);
      ASSERT_EQ(Escaped(replaced.out), Escaped(Processed(c.removed, port3, CodePage::kGbk936)));
    }
  }
}

TEST(StreamStepReplacer, RefusesTextsWithoutBlocksFromTheStartLine) {
  const std::string b = kBlock;
  struct Case {
    std::string text;
    std::int64_t start;
    bool failed_early;  // known before the end
  } const cases[] = {
      {"", 1, false},
      {"A\r\nB\r\n", 1, true},
      {"A\r\n" + b + "B\r\n", 1, false},  // the last line has no block
      {"A\r\n" + b + "B\r\nM302\r\nG04P500\r\n", 1, true},
      {"A\r\n" + b + "B\r\nM301\r\nG04P501\r\n", 1, true},
      {"A\r\n" + b, 2, true},   // line 3 is no mode line
      {"A\r\n" + b, 4, false},  // beyond the last line
      {"A\r\n" + b + "B\r\n" + b, 2, true},
      {"A\r\nM301\r\nG04P500", 1, false},  // holds, without a final break
  };
  for (const auto& c : cases) {
    StreamStepReplacer replacer(c.start, std::nullopt, CodePage::kGbk936, [](std::string_view) {});
    EXPECT_EQ(replacer.Feed(c.text), std::string_view::npos);
    EXPECT_EQ(replacer.Failed(), c.failed_early) << Escaped(c.text);
    WorkingText text;
    text.ReplaceText(c.text);
    const bool holds = FindStepBlocks(text, c.start).has_value();
    EXPECT_EQ(replacer.Finish().has_value(), holds) << Escaped(c.text);
  }
  StreamStepReplacer replacer(1, std::nullopt, CodePage::kGbk936, [](std::string_view) {});
  EXPECT_EQ(replacer.Feed("A\r\n"), std::string_view::npos);
  EXPECT_EQ(replacer.Feed(std::string("M3\0"
                                      "01\r\n",
                                      7)),
            5u);  // the NUL byte's offset
  StreamStepFinder finder(CodePage::kGbk936);
  EXPECT_EQ(finder.Feed(std::string("\0", 1)), 0u);
}

// A random text: lines drawn from a pool in which block lines, blank lines,
// Chinese comments and lead bytes before breaks are common, joined by every
// break form.
std::string RandomText(std::mt19937& random) {
  static const char* const kLines[] = {
      "G0 X1",      "M301",     "G04P500",
      "M302",       "G04P0",    "",
      "(\xD6\xD0)", "X\xB5",    "M30",
      "\xB5",       "M400",     "G04P-2147483648",
      "M3",         "G04P0500", "N10 G1 X2.5 F100",
  };
  static const char* const kBreaks[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string text;
  const int lines = static_cast<int>(random() % 12);
  for (int i = 0; i < lines; ++i) {
    text += kLines[random() % std::size(kLines)];
    if (i + 1 < lines || random() % 3 != 0) text += kBreaks[random() % std::size(kBreaks)];
  }
  return text;
}

TStepSettings RandomSettings(std::mt19937& random) {
  static const char* const kStarts[] = {"1", "2",   "3",  "5",   "0", "-4",
                                        "",  "abc", "$2", "12 ", "99"};
  const std::int32_t dwells[] = {
      500, 0, -5, 1000, 2147483647, -2147483647 - 1, static_cast<std::int32_t>(random())};
  return Settings(static_cast<int>(random() % 17) - 1, static_cast<int>(random() % 3) - 1,
                  kStarts[random() % std::size(kStarts)],
                  FormatNumberText(dwells[random() % std::size(dwells)]));
}

// For every text t and settings s: removing from s's start line what Process
// inserted into t gives t's lines, each followed by CR LF. The earliest start
// line found is one from which the blocks of Process hold too, and processing
// what it leaves with the block it found gives the processed text back. The
// streaming finder and replacer give the same as the text's own functions,
// and a replacer started at the finder's guess from a beginning of the text
// either fails or starts at the earliest line.
TEST(StepBlocksProperty, RemovingWhatProcessInsertedGivesTheTextBack) {
  std::mt19937 random(2026);
  const CodePage pages[] = {CodePage::kGbk936, CodePage::kSingleByte, CodePage::kUtf8};
  int with_blocks = 0;
  int guessed = 0;
  for (int round = 0; round < 4000; ++round) {
    const CodePage cp = pages[random() % 3];
    const std::string t = RandomText(random);
    const TStepSettings s = RandomSettings(random);
    SCOPED_TRACE(Escaped(t) + " start \"" + s.StartLineText + "\" block " +
                 Escaped(BuildStepBlock(s)));
    const std::string processed = Processed(t, s, cp);
    // As the working text holds them: a lone lead byte that ended t takes the
    // CR after it along.
    const std::string expected = Loaded(LinesWithBreaks(t, cp), cp);
    WorkingText text(cp);
    text.ReplaceText(processed);
    const std::int64_t start = StepStartLine(s.StartLineText);
    const std::int64_t n = LineCount(t, cp);
    const std::optional<StepBlocks> blocks = FindStepBlocks(text, start);
    const std::size_t chunk = 1 + random() % 9;
    if (start > n) {
      // Process inserted nothing: nothing to remove, the text is t's lines.
      ASSERT_FALSE(blocks.has_value());
      ASSERT_EQ(Escaped(processed), Escaped(expected));
    } else {
      ++with_blocks;
      ASSERT_TRUE(blocks.has_value());
      ASSERT_EQ(blocks->start_line, start);
      ASSERT_EQ(blocks->block_count, n - start + 1);
      ASSERT_EQ(blocks->block.Text(), BuildStepBlock(s));
      ASSERT_EQ(Escaped(RemoveStepBlocks(text, *blocks)), Escaped(expected));
      const Replaced removed = ReplacedByStream(processed, start, std::nullopt, cp, chunk);
      ASSERT_EQ(Escaped(removed.out), Escaped(expected));
      ASSERT_EQ(Describe(removed.blocks), Describe(blocks));
      // Replaced by other blocks: what processing t with them gives.
      TStepSettings other = RandomSettings(random);
      other.StartLineText = std::to_string(start);
      const Replaced replaced = ReplacedByStream(processed, start, other, cp, chunk);
      ASSERT_EQ(Escaped(replaced.out), Escaped(Processed(t, other, cp)));
    }

    const std::optional<StepBlocks> earliest = FindStepBlocks(text);
    ASSERT_EQ(FoundByStream(processed, cp, chunk), Describe(earliest));
    if (blocks) {
      ASSERT_TRUE(earliest.has_value());
      ASSERT_LE(earliest->start_line, start);
      ASSERT_EQ((start - earliest->start_line) % 3, 0);
    }
    // The converter's guess from a beginning of the processed text.
    StreamStepFinder beginning(cp);
    beginning.Feed(std::string_view(processed).substr(0, random() % (processed.size() + 1)));
    const Replaced from_guess =
        ReplacedByStream(processed, beginning.Candidate().value_or(1), std::nullopt, cp, chunk);
    if (from_guess.blocks) {
      ++guessed;
      ASSERT_EQ(Describe(from_guess.blocks), Describe(earliest));
    }
    if (earliest) {
      const std::string removed = RemoveStepBlocks(text, *earliest);
      ASSERT_EQ(Escaped(Processed(removed, earliest->block.Settings(earliest->start_line), cp)),
                Escaped(processed));
    }
  }
  EXPECT_GT(with_blocks, 2000);
  EXPECT_GT(guessed, 1500);
}

// Texts that were not processed, with block lines in every arrangement: the
// streaming finder, its guess from a beginning of the text and the replacer
// from the earliest line agree with the text's own functions.
TEST(StreamStepFinder, MatchesFindStepBlocksOnRandomTexts) {
  std::mt19937 random(7);
  int found = 0;
  int guessed = 0;
  for (int round = 0; round < 20000; ++round) {
    const CodePage cp = round % 2 == 0 ? CodePage::kGbk936 : CodePage::kUtf8;
    std::string t = RandomText(random);
    if (round % 3 == 0) t += RandomText(random);
    WorkingText text(cp);
    text.ReplaceText(t);
    const std::optional<StepBlocks> earliest = FindStepBlocks(text);
    const std::size_t chunk = 1 + random() % 7;
    ASSERT_EQ(FoundByStream(t, cp, chunk), Describe(earliest)) << Escaped(t);
    // The converter's guess from a beginning of the text: a replacer started
    // there that succeeds has started at the earliest line.
    StreamStepFinder beginning(cp);
    beginning.Feed(std::string_view(t).substr(0, random() % (t.size() + 1)));
    const std::int64_t guess = beginning.Candidate().value_or(1);
    const Replaced from_guess = ReplacedByStream(t, guess, std::nullopt, cp, chunk);
    if (from_guess.blocks) {
      ++guessed;
      ASSERT_EQ(Describe(from_guess.blocks), Describe(earliest))
          << Escaped(t) << " guess " << guess;
    }
    if (!earliest) continue;
    ++found;
    const Replaced removed = ReplacedByStream(t, earliest->start_line, std::nullopt, cp, chunk);
    ASSERT_EQ(Describe(removed.blocks), Describe(earliest)) << Escaped(t);
    ASSERT_EQ(Escaped(removed.out), Escaped(RemoveStepBlocks(text, *earliest))) << Escaped(t);
  }
  EXPECT_GT(found, 500);
  EXPECT_GT(guessed, 50);
}

}  // namespace
}  // namespace kvt7
