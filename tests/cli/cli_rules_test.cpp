// The stepping rules through the converter: where the blocks go and what they
// say for each kind of line, the removal and replacement by the same rules,
// and the check with its exit status. Most cases run the converter's job loop
// in this process; a few run the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/convert_file.h"
#include "cli/progress.h"
#include "cli/run_jobs.h"
#include "core/convert/single_step.h"
#include "core/document/working_text.h"
#include "core/text/line_breaks.h"
#include "testing/cli_in_process.h"
#include "testing/cli_process.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

namespace kvt7 {
namespace {

using testing::InProcess;
using testing::ReadFile;
using testing::RunInProcess;
using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One line of each kind the rules tell apart.
const std::vector<std::string> kKinds = {
    "%",             // 1 tape
    "O1234 (PART)",  // 2 name
    " \t",           // 3 blank
    "(COMMENT)",     // 4 comment
    "N10 G0 X0 Y0",  // 5 motion, rapid, N10
    "/G1 X20.",      // 6 block delete, motion (G1 now)
    "N20 T1 M6",     // 7 tool change, N20
    "/3 G0 Y5",      // 8 block delete 3, motion, rapid
    "#1=2",          // 9 unreadable: of every only-kind, of no skipped kind
    "N30 G4 P1 X1",  // 10 a dwell: no motion, N30
    "M30",           // 11 the program end
    "%",             // 12 tape, after the end
};

std::string Lines(const std::vector<std::string>& lines, std::string_view breaks = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(breaks);
  return text;
}

// The kinds' lines with `block` after the lines numbered in `after` (and a
// block of its own, `other`, after the lines in `other_after`).
std::string WithBlocks(const std::vector<int>& after, std::string_view block,
                       const std::vector<std::pair<int, std::string>>& other = {}) {
  std::string text;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    text += kKinds[i] + "\r\n";
    const auto own = std::find_if(other.begin(), other.end(),
                                  [number](const auto& o) { return o.first == number; });
    if (own != other.end()) {
      text += own->second;
    } else if (std::find(after.begin(), after.end(), number) != after.end()) {
      text += block;
    }
  }
  return text;
}

constexpr std::string_view kPlain = "M301\r\nG04P500\r\n";
const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct RuleCase {
  std::vector<std::string> args;
  std::string expected;
};

const std::vector<RuleCase>& RuleCases() {
  static const std::vector<RuleCase> cases = {
      {{}, WithBlocks(kAll, kPlain)},
      // Each skipped kind alone, and idle.
      {{"--skip", "blank"}, WithBlocks({1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}, kPlain)},
      {{"--skip", "comment"}, WithBlocks({1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}, kPlain)},
      {{"--skip", "tape"}, WithBlocks({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, kPlain)},
      {{"--skip", "name"}, WithBlocks({1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, kPlain)},
      {{"--skip", "end"}, WithBlocks({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, kPlain)},
      {{"--skip", "idle"}, WithBlocks({5, 6, 7, 8, 9, 10}, kPlain)},
      {{"--skip", "blank,comment,tape,name,end"}, WithBlocks({5, 6, 7, 8, 9, 10}, kPlain)},
      // Each only-kind; the unreadable line 9 is of every kind.
      {{"--only", "motion"}, WithBlocks({5, 6, 8, 9}, kPlain)},
      {{"--only", "rapid"}, WithBlocks({5, 8, 9}, kPlain)},
      {{"--only", "toolchange"}, WithBlocks({7, 9}, kPlain)},
      {{"--only", "nmultiple:20"}, WithBlocks({7, 9}, kPlain)},
      {{"--only", "nmultiple:10"}, WithBlocks({5, 7, 9, 10}, kPlain)},
      {{"--only", "toolchange,rapid"}, WithBlocks({5, 7, 8, 9}, kPlain)},
      // The end line, with and without a start line.
      {{"--end", "6"}, WithBlocks({1, 2, 3, 4, 5, 6}, kPlain)},
      {{"--start", "5", "--end", "$7"}, WithBlocks({5, 6, 7}, kPlain)},
      {{"--end", "0"}, WithBlocks({}, kPlain)},
      {{"--every", "3"}, WithBlocks({1, 4, 7, 10}, kPlain)},
      // Block delete.
      {{"--block-delete", "same"}, WithBlocks(kAll, kPlain)},
      {{"--block-delete", "skip"}, WithBlocks({1, 2, 3, 4, 5, 7, 9, 10, 11, 12}, kPlain)},
      {{"--block-delete", "prefix"},
       WithBlocks(kAll, kPlain, {{6, "/M301\r\n/G04P500\r\n"}, {8, "/3M301\r\n/3G04P500\r\n"}})},
      // The order: the end line, skip and block-delete skip come before only,
      // and every counts what is left.
      {{"--block-delete", "skip", "--every", "2"}, WithBlocks({1, 3, 5, 9, 11}, kPlain)},
      {{"--skip", "idle", "--only", "rapid", "--every", "2"}, WithBlocks({5, 9}, kPlain)},
      {{"--skip", "idle", "--end", "8", "--every", "2"}, WithBlocks({5, 7}, kPlain)},
      {{"--start", "6", "--skip", "idle", "--block-delete", "skip", "--only", "motion"},
       WithBlocks({9}, kPlain)},
      // The block lines and their placeholders.
      {{"--block-line", "M01"}, WithBlocks(kAll, "M01\r\n")},
      {{"--dwell", "1500", "--block-line", "G04 P{seconds}"}, WithBlocks(kAll, "G04 P1.5\r\n")},
      {{"--port", "12", "--contact", "nc", "--dwell", "-5", "--block-line", "{mode}{port}",
        "--block-line", "(PORT {port} DWELL {dwell} S{seconds})"},
       WithBlocks(kAll, "M412\r\n(PORT 12 DWELL -5 S-0.005)\r\n")},
      {{"--dwell", "1", "--block-line", "", "--block-line", "G4P{seconds}"},
       WithBlocks(kAll, "\r\nG4P0.001\r\n")},
      {{"--block-line", "{mode}{port}", "--block-line", "G04P{dwell}"}, WithBlocks(kAll, kPlain)},
      {{"--skip", "idle", "--block-delete", "prefix", "--block-line", "M01"},
       WithBlocks({5, 7, 9, 10}, "M01\r\n", {{6, "/M01\r\n"}, {8, "/3M01\r\n"}})},
  };
  return cases;
}

// Each rule set puts the blocks after exactly the lines it names, in the
// form it gives; removing with the same options gives the program back,
// replacing gives the conversion with the new settings, to a pipe and to
// standard output that can be cut back.
TEST(ConverterRules, LineKindsTimesRules) {
  const std::string program = Lines(kKinds, "\n");
  for (const RuleCase& c : RuleCases()) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    SCOPED_TRACE("options:" + shown);
    const InProcess converted = RunInProcess(Joined(c.args, {"-"}), program);
    ASSERT_EQ(converted.exit_code, 0) << converted.error;
    EXPECT_EQ(converted.out, c.expected);
    for (const bool seekable : {false, true}) {
      std::vector<std::string> settings_removed;  // the options without the settings
      for (std::size_t i = 0; i < c.args.size(); i += 2) {
        const std::string& name = c.args[i];
        if (name != "--port" && name != "--contact" && name != "--dwell") {
          settings_removed.push_back(name);
          settings_removed.push_back(c.args[i + 1]);
        }
      }
      // The blocks read from the first one, and, given the very options of
      // the conversion, the blocks that they write.
      for (const std::vector<std::string>& options : {settings_removed, c.args}) {
        const InProcess removed = RunInProcess(Joined(options, {"--remove-steps", "-"}),
                                               converted.out, {.seekable_out = seekable});
        EXPECT_EQ(removed.exit_code, 0) << removed.error;
        EXPECT_EQ(removed.out, Lines(kKinds));
      }
      const InProcess replaced = RunInProcess(
          Joined(settings_removed, {"--replace-steps", "--port", "7", "--dwell", "250", "-"}),
          converted.out, {.seekable_out = seekable});
      const InProcess direct =
          RunInProcess(Joined(settings_removed, {"--port", "7", "--dwell", "250", "-"}), program);
      EXPECT_EQ(replaced.exit_code, 0) << replaced.error;
      EXPECT_EQ(replaced.out, direct.out);
    }
  }
}

// A text whose blocks do not stand where the options put them is refused
// with the first line that differs, and nothing reaches the output: not a
// pipe, not standard output that is a file, not a file named by -o.
TEST(ConverterRules, BlocksElsewhereAreRefusedAndNothingIsWritten) {
  const std::string skip_idle = WithBlocks({5, 6, 7, 8, 9, 10}, kPlain);
  struct Case {
    std::vector<std::string> args;
    std::string text;
    std::string message;
  } const cases[] = {
      // Processed with --skip idle, removed without skipping the tape line:
      // line 2 should hold the first block.
      {{"--skip", "blank,comment,name,end"},
       skip_idle,
       "standard input does not hold the step blocks where the rules put them: line 2 should be "
       "the first line of a step block (M3 or M4 and a port in two digits, then G04P and a "
       "dwell)"},
      // One block with another dwell (line 13 of the processed text).
      {{"--skip", "idle"},
       WithBlocks({5, 6, 7, 8, 9, 10}, kPlain, {{7, "M301\r\nG04P501\r\n"}}),
       "standard input does not hold the step blocks where the rules put them: line 13 should be "
       "\"G04P500\""},
      // A block missing at the end.
      {{"--skip", "idle"},
       WithBlocks({5, 6, 7, 8, 9}, kPlain),
       "standard input does not hold the step blocks where the rules put them: line 21 should be "
       "\"M301\""},
      // The first block broken off after its first line, or ending early.
      {{"--skip", "blank"},
       "G1 X1\r\nM301\r\nG1 X2\r\n",
       "standard input does not hold the step blocks where the rules put them: line 3 should be "
       "line 2 of a step block (M3 or M4 and a port in two digits, then G04P and a dwell)"},
      {{"--skip", "blank", "--block-line", "M01", "--block-line", "G4 P{seconds}"},
       "G1 X1\r\nM01\r\n",
       "standard input does not hold the step blocks where the rules put them: line 3 should be "
       "line 2 of a step block of the block lines \"M01\", \"G4 P{seconds}\""},
      // Other block lines than the ones given.
      {{"--block-line", "M01"},
       WithBlocks(kAll, kPlain),
       "standard input does not hold the step blocks where the rules put them: line 2 should be "
       "the first line of a step block of the block lines \"M01\""},
  };
  for (const Case& c : cases) {
    for (const std::string_view steps : {"--remove-steps", "--replace-steps"}) {
      for (const bool seekable : {false, true}) {
        SCOPED_TRACE(std::string(steps) + (seekable ? " to a file" : " to a pipe"));
        const InProcess run = RunInProcess(Joined(c.args, {std::string(steps), "-"}), c.text,
                                           {.seekable_out = seekable});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.error, "kvt7step-cli: " + c.message + "\n");
      }
    }
  }
  // Removed with settings other than those of the blocks.
  const InProcess other_dwell =
      RunInProcess({"--skip", "idle", "--dwell", "1000", "--remove-steps", "-"}, skip_idle);
  EXPECT_EQ(other_dwell.exit_code, 1);
  EXPECT_EQ(other_dwell.out, "");
  EXPECT_EQ(other_dwell.error,
            "kvt7step-cli: standard input does not hold the step blocks where the rules put them: "
            "line 7 should be \"G04P1000\"\n");

  // Removed with fewer places than the conversion used: where the rules put
  // no block, the lines are the program's, also the block after line 7 (the
  // tool change, file lines 12 and 13); the first of them is named.
  for (const std::string_view steps : {"--remove-steps", "--replace-steps"}) {
    SCOPED_TRACE(steps);
    const InProcess kept = RunInProcess({"--only", "motion", std::string(steps), "-"}, skip_idle);
    EXPECT_EQ(kept.exit_code, 0) << kept.error;
    EXPECT_NE(kept.out.find("N20 T1 M6\r\nM301\r\nG04P500\r\n"), std::string::npos) << kept.out;
    EXPECT_EQ(kept.error,
              "kvt7step-cli: standard input: line 12 reads like a step block's line but stands "
              "where the rules put no block, so it was kept as a line of the program (was the "
              "file converted with other rules?)\n");
  }
  // Nothing is said where no such line stands in a place without a block.
  const InProcess same = RunInProcess({"--skip", "idle", "--remove-steps", "-"}, skip_idle);
  EXPECT_EQ(same.exit_code, 0) << same.error;
  EXPECT_EQ(same.error, "");

  // Standard input into standard output that can be cut back is removed as
  // it is read, not held whole first: a pipe can be read only once, but one
  // pass needs it only once.
  std::string long_text;
  while (long_text.size() < (std::size_t{4} << 20)) long_text += skip_idle;
  std::size_t read_first = 0;
  const InProcess streamed =
      RunInProcess({"--skip", "idle", "--remove-steps", "--code-page", "936", "-"}, long_text,
                   {.seekable_out = true, .read_before_output = &read_first, .chunk_size = 65536});
  EXPECT_EQ(streamed.exit_code, 0) << streamed.error;
  EXPECT_LT(read_first, long_text.size() / 2);

  // Into a file: the old file stays as it was, and no other file is left.
  TempDir dir;
  const std::string input = dir.File("in.nc");
  const std::string output = dir.File("out.nc");
  WriteFile(input, skip_idle);
  WriteFile(output, "old");
  const InProcess run = RunInProcess({"--remove-steps", "--skip", "tape", input, "-o", output});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.error.find("\"" + input + "\" does not hold the step blocks"), std::string::npos)
      << run.error;
  EXPECT_EQ(ReadFile(output), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

// Random programs and random rule sets, from a fixed generator: removal by
// the same options gives the program back (every line CR LF), replacement
// gives the conversion with the new settings, and the rules' defaults given
// on the command line give what the plain conversion gives.
TEST(ConverterRules, RandomProgramsAndRules) {
  std::mt19937 random(20261219);
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  const std::vector<std::string> pool = {"%",
                                         "O100",
                                         ":200 (NAME)",
                                         "",
                                         "  ",
                                         "(A COMMENT)",
                                         "; NOTE",
                                         "G0 X1 Y2",
                                         "G1 X-.5 F1200",
                                         "G2 X1 Y1 I1 J0",
                                         "/G0 Z5",
                                         "/2 X3",
                                         "T2 M6",
                                         "G81 Z-3 R1",
                                         "G80",
                                         "G41 D1 X1",
                                         "G40",
                                         "M98 P100",
                                         "M99",
                                         "M30",
                                         "M02",
                                         "G04 P100",
                                         "G92 X0",
                                         "#1=2",
                                         "o100 sub",
                                         "M301",
                                         "G04P500",
                                         "M3 01",
                                         "(\xB5\xDA\xCA\xAE\xD0\xD0)",
                                         "G1 X1 (\xD6\xD0\xCE\xC4)"};
  const std::vector<std::string> skip_kinds = {"blank", "comment", "tape", "name", "end", "idle"};
  const std::vector<std::string> only_kinds = {"motion", "rapid", "toolchange", "nmultiple:2",
                                               "nmultiple:5"};
  const std::vector<std::string> block_lines = {
      "M01", "{mode}{port}", "G04P{dwell}", "G04 P{seconds}", "(STOP {port})", "", "M00 ; {mode}"};
  const std::vector<std::string_view> breaks = {"\r\n", "\n", "\r"};
  TempDir dir;
  for (int round = 0; round < 150; ++round) {
    std::string program;
    const std::size_t lines = pick(40);
    for (std::size_t i = 0; i < lines; ++i) {
      std::string line = pool[pick(pool.size())];
      if (chance(30)) line = "N" + std::to_string(pick(50) * 5) + " " + line;
      program += line;
      program += breaks[pick(breaks.size())];
    }
    std::vector<std::string> rules;
    const auto list = [&](const std::vector<std::string>& kinds) {
      std::string text = kinds[pick(kinds.size())];
      while (chance(40)) text += "," + kinds[pick(kinds.size())];
      return text;
    };
    if (chance(50)) rules = Joined(rules, {"--skip", list(skip_kinds)});
    if (chance(40))
      rules = Joined(rules, {"--only", list({only_kinds.begin(), only_kinds.end() - 1})});
    if (chance(30)) rules = Joined(rules, {"--start", std::to_string(pick(10))});
    if (chance(30)) rules = Joined(rules, {"--end", std::to_string(pick(40))});
    if (chance(40)) rules = Joined(rules, {"--every", std::to_string(pick(4) + 1)});
    if (chance(50)) {
      const char* modes[] = {"same", "prefix", "skip"};
      rules = Joined(rules, {"--block-delete", modes[pick(3)]});
    }
    for (int n = chance(50) ? static_cast<int>(pick(3)) + 1 : 0; n > 0; --n) {
      rules = Joined(rules, {"--block-line", block_lines[pick(block_lines.size())]});
    }
    if (rules.empty() || (rules.size() == 2 && rules[0] == "--start")) {
      rules = Joined(rules, {"--block-delete", "prefix"});  // a rule in force
    }
    std::vector<std::string> code_page;
    if (chance(50)) code_page = {"--code-page", chance(50) ? "936" : "single"};
    std::string shown;
    for (const std::string& arg : Joined(rules, code_page)) shown += " \"" + arg + "\"";
    SCOPED_TRACE("round " + std::to_string(round) + ", options:" + shown +
                 ", program: " + testing::Escaped(program));

    const std::vector<std::string> settings = {
        "--port",    std::to_string(pick(16) + 1),
        "--contact", chance(50) ? "no" : "nc",
        "--dwell",   std::to_string(static_cast<int>(pick(3000)) - 100)};
    const std::vector<std::string> options = Joined(rules, code_page);
    const InProcess converted = RunInProcess(Joined(Joined(options, settings), {"-"}), program);
    ASSERT_EQ(converted.exit_code, 0) << converted.error;
    const CodePage cp =
        code_page.empty() || code_page[1] == "936" ? CodePage::kGbk936 : CodePage::kSingleByte;
    const InProcess removed = RunInProcess(Joined(options, {"--remove-steps", "-"}), converted.out,
                                           {.seekable_out = chance(50)});
    ASSERT_EQ(removed.exit_code, 0) << removed.error;
    EXPECT_EQ(removed.out, NormalizeBreaks(program, cp));

    const std::vector<std::string> other = {"--port", "16", "--contact", "nc", "--dwell", "42"};
    const InProcess replaced =
        RunInProcess(Joined(Joined(options, other), {"--replace-steps", "-"}), converted.out,
                     {.seekable_out = chance(50)});
    const InProcess direct = RunInProcess(Joined(Joined(options, other), {"-"}), program);
    ASSERT_EQ(replaced.exit_code, 0) << replaced.error;
    EXPECT_EQ(replaced.out, direct.out);

    // No rule, and the rules' defaults given as options: the window's
    // conversion of the loaded text.
    const std::vector<std::string> defaults = {
        "--block-delete", "same",         "--every",      "1",
        "--block-line",   "{mode}{port}", "--block-line", "G04P{dwell}"};
    const std::string file = dir.File("program.nc");
    WriteFile(file, program);
    WorkingText text(cp);
    testing::LoadFromFile(text, file);
    text.ReplaceText(ConvertToSingleStep(
        text, testing::StepSettings(std::stoi(settings[1]) - 1, settings[3] == "nc" ? 1 : 0, "1",
                                    settings[5])));
    testing::SaveToFile(text, file);
    const std::string window = ReadFile(file);
    const InProcess plain = RunInProcess(Joined(Joined(code_page, settings), {"-"}), program);
    const InProcess explicit_defaults =
        RunInProcess(Joined(Joined(Joined(code_page, settings), defaults), {"-"}), program);
    ASSERT_EQ(plain.exit_code, 0) << plain.error;
    EXPECT_EQ(plain.out, window);
    EXPECT_EQ(explicit_defaults.out, plain.out);
  }
}

// One warning line of the check, for standard input.
std::string Warning(int line, std::string_view kind) {
  static const std::pair<std::string_view, std::string_view> kTexts[] = {
      {"comp", "a step block falls while cutter radius compensation is on"},
      {"cycle", "a step block falls while a canned cycle is active"},
      {"end", "a step block falls on or after the program end"},
      {"call",
       "a step block follows a subprogram call or return: one stop for the whole "
       "subprogram"},
      {"own",
       "the line reads like a step block's line: a second Process doubles the blocks, and "
       "removal cannot tell them apart"},
      {"dwell", "the dwell is negative"},
  };
  for (const auto& [name, text] : kTexts) {
    if (name == kind) {
      return "-:" + std::to_string(line) + ": warning: " + std::string(text) + " [" +
             std::string(kind) + "]\n";
    }
  }
  ADD_FAILURE() << kind;
  return {};
}

// Per kind, a case that warns and one that must not; the warnings on
// standard output, nothing else written, and the exit status 3 with
// warnings, 0 without.
TEST(ConverterCheck, WarningsByKind) {
  struct Case {
    std::vector<std::string> args;
    std::string program;
    std::string warnings;
  } const cases[] = {
      {{}, "G41 G1 X1 D1\nX2\nG40 X0\n", Warning(1, "comp") + Warning(2, "comp")},
      {{"--start", "3"}, "G41 G1 X1 D1\nX2\nG40 X0\n", ""},
      {{}, "G81 Z-1 R1\nX5\nG80\nX6\n", Warning(1, "cycle") + Warning(2, "cycle")},
      {{}, "G81 Z-1 R1\nG0 Z5\nX6\n", Warning(1, "cycle")},
      {{}, "G1 X1\nM30\n%\n", Warning(2, "end") + Warning(3, "end")},
      {{"--skip", "end"}, "G1 X1\nM30\n%\n", ""},
      {{}, "M98 P100\nM99\n", Warning(1, "call") + Warning(2, "call")},
      {{"--only", "motion"}, "M98 P100\nG1 X1\n", ""},
      // A line like a block's warns whether or not a block follows it.
      {{"--start", "99"},
       "M301\nG04P500\n  M416\t\n",
       Warning(1, "own") + Warning(2, "own") + Warning(3, "own")},
      {{}, "M301 (X)\nm301\nG04P500.5\n/M301\nM3 1\n", ""},
      // The dwell: once, at the first line that gets a block, when the
      // block writes it.
      {{"--dwell", "-5", "--start", "2"}, "G1 X1\nG1 X2\nG1 X3\n", Warning(2, "dwell")},
      {{"--dwell", "-5", "--block-line", "G04 P{seconds}"}, "G1 X1\n", Warning(1, "dwell")},
      {{"--dwell", "-5", "--block-line", "M01"}, "G1 X1\n", ""},
      {{"--dwell", "0"}, "G1 X1\n", ""},
      // A port is always selected on the command line (--port 1 to 16).
      {{"--port", "16"}, "G1 X1\n", ""},
      // Several kinds on one line, in their order.
      {{},
       "G42 D1 G83 Z-1 R1 Q1 M98 P1\n",
       Warning(1, "comp") + Warning(1, "cycle") + Warning(1, "call")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Escaped(c.program));
    const InProcess run = RunInProcess(Joined(c.args, {"--check", "-"}), c.program);
    EXPECT_EQ(run.out, c.warnings);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.exit_code, c.warnings.empty() ? 0 : 3);
  }
}

// Several files are each checked under their own names; a file that fails
// makes the status 1 and the others are still checked; no file is written.
TEST(ConverterCheck, EachFileOfABatch) {
  TempDir dir;
  const std::string a = dir.File("a.nc");
  const std::string b = dir.File("b.nc");
  const std::string nul_byte = dir.File("zero_byte.nc");
  WriteFile(a, "G1 X1\r\nM98 P1\r\n");
  WriteFile(b, "G0 X0\r\n");
  WriteFile(nul_byte, std::string("G1 X1\nM99\n\0\n", 12));
  const std::string a_warning =
      a +
      ":2: warning: a step block follows a subprogram call or return: one stop for the whole "
      "subprogram [call]\n";
  const InProcess both = RunInProcess({"--check", b, a});
  EXPECT_EQ(both.out, a_warning);
  EXPECT_EQ(both.exit_code, 3);
  const InProcess clean = RunInProcess({"--check", b, b});
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.exit_code, 0);
  const InProcess failed = RunInProcess({"--check", a, dir.File("missing.nc"), nul_byte});
  EXPECT_EQ(failed.out, a_warning);  // (a NUL byte refuses its chunk unread)
  EXPECT_NE(failed.error.find("missing.nc"), std::string::npos) << failed.error;
  EXPECT_NE(failed.error.find("NUL"), std::string::npos) << failed.error;
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(ReadFile(a), "G1 X1\r\nM98 P1\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            3);
}

// With standard output and standard error on one terminal, the warnings of a
// large input and its progress line take turns: each warning starts on a
// line of its own, the progress line taken away before it, not after "37%".
TEST(ConverterCheck, WarningsOnTheTerminalOfTheProgressLine) {
  TempDir dir;
  const std::string part = dir.File("p.nc");
  std::string program;
  while (program.size() < 2 * cli::Progress::kTerminalThreshold) program += "G41 G1 X1 D1\n";
  WriteFile(part, program + "G40 X0\n");
  std::string screen;  // what the terminal is given, both streams in turn
  cli::Progress progress(
      cli::ProgressMode::kAuto, true, [&](std::string_view text) { screen.append(text); }, true);
  cli::ConvertSettings settings;
  settings.chunk_size = cli::kDefaultChunkSize;
  const std::uint64_t warnings =
      cli::CheckFile(part, settings, progress, [&](std::string_view text) { screen.append(text); });
  EXPECT_GT(warnings, std::uint64_t{100000});
  ASSERT_NE(screen.find("kvt7step-cli: " + part + " 100%"), std::string::npos)
      << testing::Escaped(screen.substr(0, 300));  // the progress line
  std::size_t seen = 0;
  for (std::size_t from = 0; from < screen.size();) {
    const std::size_t end = std::min(screen.find('\n', from), screen.size());
    std::string_view line = std::string_view(screen).substr(from, end - from);
    from = end + 1;
    if (line.find(": warning: ") == std::string_view::npos) continue;
    ++seen;
    // What stays on the screen: the text after the last return, the line
    // cleared there.
    if (const std::size_t cr = line.rfind('\r'); cr != std::string_view::npos) {
      line.remove_prefix(cr + 1);
      ASSERT_TRUE(line.starts_with("\x1b[K")) << testing::Escaped(std::string(line));
      line.remove_prefix(3);
    }
    ASSERT_TRUE(line.starts_with(part + ":")) << testing::Escaped(std::string(line));
  }
  EXPECT_EQ(seen, warnings);
}

// The real program: a conversion by rules into a file, its removal, the
// check's status, and a refused removal that leaves no file.
TEST(ConverterRulesProgram, ConvertRemoveAndCheck) {
  TempDir dir;
  const std::string program = dir.File("part.nc");
  const std::string stepped = dir.File("part_step.nc");
  const std::string back = dir.File("part_back.nc");
  WriteFile(program, Lines(kKinds, "\n"));
  const std::vector<std::string> rules = {"--skip", "idle",         "--block-delete",
                                          "prefix", "--block-line", "M01"};
  const testing::CliResult converted = testing::RunCli(Joined(rules, {program, "-o", stepped}));
  ASSERT_EQ(converted.exit_code, 0) << converted.err;
  EXPECT_EQ(ReadFile(stepped),
            WithBlocks({5, 7, 9, 10}, "M01\r\n", {{6, "/M01\r\n"}, {8, "/3M01\r\n"}}));
  const testing::CliResult removed =
      testing::RunCli(Joined(rules, {"--remove-steps", stepped, "-o", back}));
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(ReadFile(back), Lines(kKinds));

  const testing::CliResult refused =
      testing::RunCli({"--remove-steps", "--skip", "tape", stepped, "-o", dir.File("none.nc")});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("line 3 should be"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(testing::NativePath(dir.File("none.nc"))));

  const testing::CliResult warned =
      testing::RunCli({"--check", "--skip", "blank,comment,tape,name", program});
  EXPECT_EQ(warned.exit_code, 3) << warned.err;
  EXPECT_EQ(warned.out,
            program + ":11: warning: a step block falls on or after the program end [end]\n");
  const testing::CliResult clean = testing::RunCli({"--check", "--skip", "idle", program});
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_EQ(clean.out, "");
  const testing::CliResult usage = testing::RunCli({"--only", "nmultiple:0", program});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.err.find("invalid value \"nmultiple:0\" for --only"), std::string::npos)
      << usage.err;
}

}  // namespace
}  // namespace kvt7
