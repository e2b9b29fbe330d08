/*
 * Checks that the lines chosen by step rules get their blocks, and that those blocks can be found
 * and undone again. The helpers run one text through the in-memory functions and through their
 * streaming counterparts in small chunks, so a case can demand the same bytes from both paths.
 * Fixed tables pin the order in which rules apply, the exact bytes written, how settings are read
 * back from a block, which line is named when blocks do not fit, and the warnings. Two tests with
 * seeded random programs follow: one compares conversion, streaming and removal, the other
 * compares a rule reader that reads a reduced set of facts with one that reads them all.
 */
#include "core/convert/step_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/rule_steps.h"
#include "core/convert/single_step.h"
#include "core/convert/step_blocks.h"
#include "core/convert/step_check.h"
#include "core/convert/stream_convert.h"
#include "core/document/working_text.h"
#include "core/text/step_lines.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::Escaped;

// The arguments are port index, contact index, start line text and dwell text. The port index
// counts from 0 and -1 selects none: Settings(2, 1, "1", "1000") writes M403 and a dwell of 1000,
// while Settings(-1, 0, "2", "7") writes M300 and G04P7 and leaves the first line without a block.
const auto Settings = testing::StepSettings;

// What Process leaves in the box: the conversion, then the text replaced.
std::string Processed(std::string_view text, const TStepSettings& settings, const TStepRules& rules,
                      CodePage cp = CodePage::kGbk936) {
  WorkingText working(cp);
  working.ReplaceText(text);
  // The second replacement reads the converted bytes again in the same code page, so the result is
  // the text as it would be held, not the raw output of the conversion.
  working.ReplaceText(ConvertToSingleStep(working, settings, rules));
  return std::string(working.Text());
}

// Each chunk is copied into one buffer that the next chunk overwrites, as a
// reader's buffer is: a stream may keep nothing of a chunk but its own copy.
void Overwrite(std::string& buffer, std::string_view chunk) {
  // The whole buffer is filled first, so that a short last chunk leaves no bytes of the chunk
  // before it. A view kept from an earlier Feed then shows up as 0xFF bytes in the output. The
  // chunk must not be longer than the buffer, or the string would grow and might move.
  buffer.assign(buffer.size(), '\xFF');
  buffer.replace(0, chunk.size(), chunk);
}

// The chunk size must be at least 1, or the loop would never advance. With an empty text nothing
// is fed and Finish runs alone. The check inside is an EXPECT because the ASSERT macros of
// GoogleTest can only be used in functions that return void.
std::string Streamed(std::string_view text, const TStepSettings& settings, const TStepRules& rules,
                     CodePage cp, std::size_t chunk) {
  std::string out;
  StreamConverter converter(
      settings, rules, cp, [&](std::string_view piece) { out.append(piece); }, 64);
  std::string buffer(chunk, '\xFF');
  for (std::size_t at = 0; at < text.size(); at += chunk) {
    const std::string_view piece = text.substr(at, chunk);
    Overwrite(buffer, piece);
    EXPECT_EQ(converter.Feed(std::string_view(buffer).substr(0, piece.size())),
              std::string_view::npos);
  }
  converter.Finish();
  return out;
}

// The text's lines, each followed by CR LF, as the working text holds them.
std::string LinesWithBreaks(std::string_view text, CodePage cp = CodePage::kGbk936) {
  // The last line gets its CR LF even if the text had none, because the conversion ends each line
  // that way too: "G0 X1\nX2" becomes "G0 X1\r\nX2\r\n". This is what a removal has to give,
  // rather than the bytes the program began with.
  WorkingText working(cp);
  working.ReplaceText(text);
  std::string out;
  for (std::size_t i = 0; i < working.LineCount(); ++i) {
    out.append(working.Line(i));
    out += "\r\n";
  }
  return out;
}

// The bytes written, together with the verdict on them. The mismatch test below looks at the
// result alone, so nothing here settles what the output holds after a failure.
struct Undone {
  std::string out;
  RuleStepsResult result;
};

// Without new settings the blocks are taken out; with them, each block is replaced by the one
// those settings write. With read_block the settings of the old blocks are read from the text
// instead of being taken from the ones given.
Undone InMemory(std::string_view text, const TStepSettings& settings, bool read_block,
                const TStepRules& rules, const std::optional<TStepSettings>& new_settings,
                CodePage cp = CodePage::kGbk936) {
  WorkingText working(cp);
  working.ReplaceText(text);
  Undone undone;
  undone.result =
      ReplaceRuleSteps(working, settings, read_block, rules, new_settings, cp, undone.out);
  return undone;
}

// Takes the same choices as InMemory, so the two can be compared argument for argument. The result
// is known only from Finish, since a block may still be cut short by the end of the text.
Undone ByStream(std::string_view text, const TStepSettings& settings, bool read_block,
                const TStepRules& rules, const std::optional<TStepSettings>& new_settings,
                CodePage cp, std::size_t chunk) {
  Undone undone;
  StreamRuleStepReplacer replacer(
      settings, read_block, rules, new_settings, cp,
      [&](std::string_view piece) { undone.out.append(piece); }, 64);
  std::string buffer(chunk, '\xFF');
  for (std::size_t at = 0; at < text.size(); at += chunk) {
    const std::string_view piece = text.substr(at, chunk);
    Overwrite(buffer, piece);
    EXPECT_EQ(replacer.Feed(std::string_view(buffer).substr(0, piece.size())),
              std::string_view::npos);
  }
  undone.result = replacer.Finish();
  return undone;
}

// A program with a line of each kind.
const std::string kProgram =
    "%\r\n"                   // 1 tape
    "O1234 (PART)\r\n"        // 2 name
    "(\xB4\xD6\xBC\xD3)\r\n"  // 3 comment (GBK)
    "\r\n"                    // 4 blank
    "N10 G0 X0 Y0\r\n"        // 5 rapid motion
    "/G01 X20.\r\n"           // 6 block delete, feed motion
    "/2 G1 Y5\r\n"            // 7 block delete with a switch
    "T2 M6\r\n"               // 8 tool change
    "N20 G1 X10\r\n"          // 9 motion
    "#1=2\r\n"                // 10 unreadable
    "M30\r\n"                 // 11 the program end
    "%\r\n";                  // 12 tape, after the end

// The lines that get a block, each with its form ("/" or "/N" after a
// prefixed block), from the conversion's bytes.
std::string BlockLines(const std::string& processed) {
  // The count goes up on program lines alone, so a mode line is reported under the number of the
  // line before it. This works only for the plain two-line block, and only if the program has no
  // mode line of its own.
  WorkingText working;
  working.ReplaceText(processed);
  std::string out;
  std::int64_t program_line = 0;
  for (std::size_t i = 0; i < working.LineCount(); ++i) {
    const std::string_view line = working.Line(i);
    std::string_view bare = line;
    std::string prefix;
    while (!bare.empty() && (bare.front() == '/' ||
                             (bare.front() >= '1' && bare.front() <= '9' && !prefix.empty()))) {
      prefix += bare.front();
      bare.remove_prefix(1);
    }
    if (IsStepModeLine(bare)) {
      if (!out.empty()) out += ' ';
      out += std::to_string(program_line) + prefix;
      // Steps over the dwell line, which would otherwise be counted as a program line and shift
      // each later number by one.
      ++i;  // the dwell line
    } else {
      ++program_line;
    }
  }
  return out;
}

// Lets a table row build its rules in place from the defaults, naming only what it changes. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
TStepRules Rules(void (*set)(TStepRules&)) {
  TStepRules rules;
  set(rules);
  return rules;
}

struct RuleCase {
  const char* name;
  const char* start;
  TStepRules rules;
  const char* blocks;  // the lines that get a block
};

TEST(StepRules, LineKindsTimesRules) {
  const RuleCase cases[] = {
      {"none", "1", {}, "1 2 3 4 5 6 7 8 9 10 11 12"},
      {"skip_blank", "1", Rules([](TStepRules& r) { r.SkipBlank = true; }),
       "1 2 3 5 6 7 8 9 10 11 12"},
      {"skip_comment", "1", Rules([](TStepRules& r) { r.SkipComment = true; }),
       "1 2 4 5 6 7 8 9 10 11 12"},
      {"skip_tape", "1", Rules([](TStepRules& r) { r.SkipTape = true; }), "2 3 4 5 6 7 8 9 10 11"},
      {"skip_name", "1", Rules([](TStepRules& r) { r.SkipName = true; }),
       "1 3 4 5 6 7 8 9 10 11 12"},
      {"skip_end", "1", Rules([](TStepRules& r) { r.SkipEnd = true; }), "1 2 3 4 5 6 7 8 9 10"},
      {"skip_idle", "1", Rules([](TStepRules& r) { r.SkipIdle(); }), "5 6 7 8 9 10"},
      {"only_motion", "1", Rules([](TStepRules& r) { r.OnlyMotion = true; }), "5 6 7 9 10"},
      {"only_rapid", "1", Rules([](TStepRules& r) { r.OnlyRapid = true; }), "5 10"},
      {"only_toolchange", "1", Rules([](TStepRules& r) { r.OnlyToolChange = true; }), "8 10"},
      {"only_nmultiple_20", "1", Rules([](TStepRules& r) { r.OnlyNMultiple = 20; }), "9 10"},
      {"only_nmultiple_10", "1", Rules([](TStepRules& r) { r.OnlyNMultiple = 10; }), "5 9 10"},
      {"only_motion_or_toolchange", "1", Rules([](TStepRules& r) {
         // Several "only" rules add up rather than narrow each other. Motion gives 5 6 7 9 10 and
         // tool change gives 8 10, so together they give 5 to 10.
         r.OnlyMotion = true;
         r.OnlyToolChange = true;
       }),
       "5 6 7 8 9 10"},
      {"block_delete_skip", "1",
       Rules([](TStepRules& r) { r.BlockDelete = BlockDeleteMode::kSkip; }),
       "1 2 3 4 5 8 9 10 11 12"},
      {"block_delete_prefix", "1",
       Rules([](TStepRules& r) { r.BlockDelete = BlockDeleteMode::kPrefix; }),
       "1 2 3 4 5 6/ 7/2 8 9 10 11 12"},
      {"every_3", "1", Rules([](TStepRules& r) { r.Every = 3; }), "1 4 7 10"},
      {"every_below_1_is_1", "1", Rules([](TStepRules& r) { r.Every = 0; }),
       "1 2 3 4 5 6 7 8 9 10 11 12"},
      {"start_and_end", "5", Rules([](TStepRules& r) { r.EndLineText = "9"; }), "5 6 7 8 9"},
      {"end_as_number_text", "1", Rules([](TStepRules& r) { r.EndLineText = " $3"; }), "1 2 3"},
      {"end_no_number_is_none", "11", Rules([](TStepRules& r) { r.EndLineText = "x"; }), "11 12"},
      // The order: start, end, skip, block delete skip, only, then every.
      {"every_counts_after_skip", "1", Rules([](TStepRules& r) {
         // Skipping the idle lines leaves 5 6 7 8 9 10, and every second one of these, from the
         // first, is 5 7 9. The skipped lines do not take part in the count.
         r.SkipIdle();
         r.Every = 2;
       }),
       "5 7 9"},
      {"every_counts_after_block_delete_and_only", "1", Rules([](TStepRules& r) {
         // Motion leaves 5 6 7 9 10, the block delete rule takes out 6 and 7, and every second one
         // of 5 9 10 is 5 and 10.
         r.OnlyMotion = true;
         r.BlockDelete = BlockDeleteMode::kSkip;
         r.Every = 2;
       }),
       "5 10"},
      {"every_counts_from_the_start_line", "6", Rules([](TStepRules& r) { r.Every = 2; }),
       "6 8 10 12"},
      {"every_counts_within_the_end", "1", Rules([](TStepRules& r) {
         r.EndLineText = "4";
         r.Every = 3;
       }),
       "1 4"},
      {"the_issue_s_example", "1", Rules([](TStepRules& r) {
         r.SkipIdle();
         r.OnlyMotion = true;
         r.Every = 3;
       }),
       "5 9"},
  };
  for (const RuleCase& c : cases) {
    const TStepSettings settings = Settings(0, 0, c.start, "500");
    const std::string processed = Processed(kProgram, settings, c.rules);
    EXPECT_EQ(BlockLines(processed), c.blocks) << c.name;
    // Pieces of one byte split each CR LF and each two-byte GBK character; the last size hands
    // over the program in one piece.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, kProgram.size()}) {
      EXPECT_EQ(Escaped(Streamed(kProgram, settings, c.rules, CodePage::kGbk936, chunk)),
                Escaped(processed))
          << c.name << " chunk " << chunk;
    }
  }
}

// The bytes are compared whole, so the breaks count as well: a last line without a break gets one
// before its block. The rapid case also shows that the motion mode lasts from line to line: X2
// gets a block because the G0 of the first line is still in force, and M5 gets none because it
// moves no axis.
TEST(StepRules, ExactBytes) {
  struct Case {
    const char* name;
    std::string text;
    TStepSettings settings;
    TStepRules rules;
    std::string expected;
  } const cases[] = {
      {"block_delete_prefix_copies_the_mark", "/G01 X20.\r\n/3 X1\r\nG0 X1",
       Settings(0, 0, "1", "500"),
       Rules([](TStepRules& r) { r.BlockDelete = BlockDeleteMode::kPrefix; }),
       "/G01 X20.\r\n/M301\r\n/G04P500\r\n/3 X1\r\n/3M301\r\n/3G04P500\r\nG0 X1\r\nM301\r\n"
       "G04P500\r\n"},
      {"block_delete_skip", "/G01 X20.\r\nG0 X1", Settings(0, 0, "1", "500"),
       Rules([](TStepRules& r) { r.BlockDelete = BlockDeleteMode::kSkip; }),
       "/G01 X20.\r\nG0 X1\r\nM301\r\nG04P500\r\n"},
      {"rapid_needs_an_axis_word", "G0 X1\r\nM5\r\nX2", Settings(0, 0, "1", "500"),
       Rules([](TStepRules& r) { r.OnlyRapid = true; }),
       "G0 X1\r\nM301\r\nG04P500\r\nM5\r\nX2\r\nM301\r\nG04P500\r\n"},
      {"one_line_optional_stop", "G0 X1\r\nG1 X2", Settings(0, 0, "1", "500"),
       Rules([](TStepRules& r) { r.BlockLines = {"M01"}; }), "G0 X1\r\nM01\r\nG1 X2\r\nM01\r\n"},
      {"every_placeholder", "G0 X1", Settings(2, 1, "1", "1000"), Rules([](TStepRules& r) {
         // Port index 2 with contact 1 gives the mode M4 and the port 03, and a dwell of 1000
         // gives 1 second. A name in braces that is not a placeholder, such as {x}, is written as
         // it stands.
         r.BlockLines = {"{mode}{port}", "G04 P{seconds}", "({dwell} {mode} {port} {x})"};
       }),
       "G0 X1\r\nM403\r\nG04 P1\r\n(1000 M4 03 {x})\r\n"},
      {"seconds_of_a_fraction", "G0 X1", Settings(0, 0, "1", "-5"),
       Rules([](TStepRules& r) { r.BlockLines = {"G04 P{seconds}"}; }), "G0 X1\r\nG04 P-0.005\r\n"},
      {"seconds_of_no_number", "G0 X1", Settings(0, 0, "1", "abc"),
       Rules([](TStepRules& r) { r.BlockLines = {"G04 P{seconds}"}; }), "G0 X1\r\nG04 Pabc\r\n"},
      {"the_default_lines_written_out_are_the_plain_block", "G0 X1\r\nX2",
       Settings(-1, 0, "2", "7"), Rules([](TStepRules& r) {
         r.BlockLines = {"{mode}{port}", "G04P{dwell}"};
       }),
       "G0 X1\r\nX2\r\nM300\r\nG04P7\r\n"},
      {"prefixed_template_lines", "/X1", Settings(0, 0, "1", "500"), Rules([](TStepRules& r) {
         // The mark is put before each line of the template, not just before the first, so that a
         // control that skips the program line skips the whole block with it.
         r.BlockDelete = BlockDeleteMode::kPrefix;
         r.BlockLines = {"M01", "G04 P{seconds}"};
       }),
       "/X1\r\n/M01\r\n/G04 P0.5\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaped(Processed(c.text, c.settings, c.rules)), Escaped(c.expected)) << c.name;
    EXPECT_EQ(Escaped(Streamed(c.text, c.settings, c.rules, CodePage::kGbk936, 3)),
              Escaped(c.expected))
        << c.name;
  }
}

// The converter starts an input in one code page while it is ASCII and
// takes the one it settles on from there: with rules, the lines so far keep
// their places and the rest follows.
TEST(StepRules, StreamedAcrossACodePageChange) {
  // The second part needs GBK to come out right. There the lead byte 0x81 takes the CR after it
  // along and the line ends at the LF alone; read as UTF-8, the same bytes would end in an
  // ordinary CR LF and the CR would not be kept as part of the line.
  const std::string ascii = "%\r\nG0 X1\r\n/G1 X2\r\n(a)\r\n";
  const std::string rest = "(\xB4\xD6\x81\r\n)\r\nT1 M6\r\nG1 X3\r\nM30\r\n";
  TStepRules rules;
  rules.SkipIdle();
  rules.BlockDelete = BlockDeleteMode::kPrefix;
  rules.BlockLines = {"{mode}{port}", "G04 P{seconds}"};
  const TStepSettings settings = Settings(3, 1, "1", "250");
  std::string out;
  StreamConverter converter(
      settings, rules, CodePage::kUtf8, [&](std::string_view piece) { out.append(piece); }, 64);
  EXPECT_EQ(converter.Feed(ascii), std::string::npos);
  // The change has to come after the ASCII part, which reads the same in both code pages, and
  // before the first byte above 0x7F. Motion state, line count and rules must live through it, as
  // the comparison is with a conversion that used GBK from the first byte.
  converter.SetCodePage(CodePage::kGbk936);
  EXPECT_EQ(converter.Feed(rest), std::string::npos);
  converter.Finish();
  EXPECT_EQ(Escaped(out), Escaped(Processed(ascii + rest, settings, rules)));
}

// The dwell is divided by 1000 and written without trailing zeros: 1230 gives 1.23 and 1000 gives
// 1. The sign must survive a whole part of zero, as in -0.005, and both ends of the 32-bit range
// must pass. Hexadecimal and a leading plus are read as numbers, while text that is no whole
// number, such as "1.5" or "abc", comes back unchanged.
TEST(StepRules, DwellInSeconds) {
  const std::pair<const char*, const char*> cases[] = {
      {"500", "0.5"},
      {"1000", "1"},
      {"1", "0.001"},
      {"-5", "-0.005"},
      {"0", "0"},
      {"1500", "1.5"},
      {"1230", "1.23"},
      {"2147483647", "2147483.647"},
      {"-2147483648", "-2147483.648"},
      {"$1F4", "0.5"},
      {" +20", "0.02"},
      {"abc", "abc"},
      {"", ""},
      {"1.5", "1.5"},
  };
  for (const auto& [dwell, seconds] : cases) {
    EXPECT_EQ(FormatDwellSeconds(dwell), seconds) << dwell;
  }
}

// Writes blocks from known settings, reads them back and writes them again. The hardest template
// is {dwell}{seconds}, which has nothing between its two values: 1230 gives "12301.23", and only
// the split into 1230 and 1.23 agrees with itself.
TEST(StepRules, BlockLinesReadBackTheirSettings) {
  const std::vector<std::vector<std::string>> templates = {
      {},
      {"{mode}{port}", "G04 P{seconds}"},
      {"G04P{dwell}", "{mode}{port}", "({seconds})"},
      {"{dwell}{seconds}"},
      {"M01"},
  };
  const TStepSettings settings[] = {Settings(0, 0, "1", "500"), Settings(15, 1, "1", "-5"),
                                    Settings(-1, 0, "1", "0"), Settings(8, 1, "1", "1230")};
  for (const auto& t : templates) {
    TStepRules rules;
    rules.BlockLines = t;
    for (const TStepSettings& s : settings) {
      for (const StepPlace place : {StepPlace{0}, StepPlace{1}, StepPlace{4}}) {
        // Must outlive the views made below, which point into the strings it holds.
        const StepBlockTexts texts(s, rules, CodePage::kGbk936);
        const std::vector<std::string>& lines = texts.LinesOf(place);
        const std::vector<std::string_view> views(lines.begin(), lines.end());
        const std::optional<TStepSettings> back =
            ReadBlockLines(views, rules, place, Settings(3, 0, "1", "9"));
        ASSERT_TRUE(back.has_value()) << lines.front();
        // The block texts are compared, not the settings, because a template need not hold all of
        // them. "M01" holds none, so nothing in the block can tell which port or dwell it was
        // written with.
        EXPECT_EQ(StepBlockTexts(*back, rules, CodePage::kGbk936).EndOf(place), texts.EndOf(place))
            << lines.front();
      }
    }
  }
  TStepRules seconds;
  seconds.BlockLines = {"{mode}{port}", "G04 P{seconds}"};
  // Each row is read against the two-line template above, so one line or three lines are refused,
  // just like a mode or port that the conversion cannot write.
  const std::vector<std::string_view> bad[] = {
      {"M317", "G04 P0.5"},     // no such port
      {"M301", "G04 P0.5000"},  // not as the seconds are written
      {"M301", "G04 P.5"},     {"M301"}, {"M301", "G04 P0.5", "X"}, {"M501", "G04 P1"},
  };
  for (const auto& lines : bad) {
    EXPECT_FALSE(ReadBlockLines(lines, seconds, 0, TStepSettings()).has_value()) << lines[0];
  }
  // The numbers must stand exactly as the conversion writes them. 0500 and -0 have the values 500
  // and 0, but they would not be written back the same way.
  EXPECT_FALSE(ReadBlockLines({"M301", "G04P0500"}, TStepRules(), 0, TStepSettings()));
  EXPECT_FALSE(ReadBlockLines({"M301", "G04P-0"}, TStepRules(), 0, TStepSettings()));
  // A mark on the first line alone is refused, since a prefixed block carries it on each of its
  // lines.
  EXPECT_FALSE(ReadBlockLines({"/M301", "G04P5"}, TStepRules(), 1, TStepSettings()));
  TStepRules same_dwell;
  same_dwell.BlockLines = {"G04P{dwell}", "({seconds})"};
  // When a template holds the same dwell twice, both places must agree: 500 calls for 0.5 seconds,
  // so 0.6 makes the block unreadable.
  EXPECT_FALSE(ReadBlockLines({"G04P500", "(0.6)"}, same_dwell, 0, TStepSettings()).has_value());
}

struct RoundTrip {
  const char* name;
  TStepRules rules;
};

// Rule sets that put blocks at irregular distances, so that undoing them must repeat the decisions
// of the conversion instead of looking for a fixed pattern.
std::vector<RoundTrip> RoundTrips() {
  return {
      {"none", {}},
      {"skip_idle_only_motion_every_3", Rules([](TStepRules& r) {
         r.SkipIdle();
         r.OnlyMotion = true;
         r.Every = 3;
       })},
      {"prefix_with_templates", Rules([](TStepRules& r) {
         // The dwell comes before the mode here, and the last line has no placeholder, so reading
         // the settings back cannot rely on the order of the plain block.
         r.BlockDelete = BlockDeleteMode::kPrefix;
         r.BlockLines = {"G04 P{seconds}", "{mode}{port}", "M01"};
       })},
      {"only_toolchange", Rules([](TStepRules& r) { r.OnlyToolChange = true; })},
      {"end_5_every_2", Rules([](TStepRules& r) {
         r.EndLineText = "5";
         r.Every = 2;
       })},
  };
}

// The program's own M301 and G04P500 must stay when the blocks go. Blocks are therefore recognised
// by the place the rules give them, not by how the lines look.
TEST(RuleSteps, RemovalGivesTheTextBackAndReplacementTheNewBlocks) {
  // A program that holds lines like a block's of its own, and no final break.
  const std::string program = kProgram + "M301\r\nG04P500\r\n(\xB6\xFE)\r\nX5";
  const TStepSettings settings = Settings(0, 0, "2", "500");
  // Has the same start line as the first settings, because replacing changes what the blocks say
  // and not where they stand. The outcome must equal a fresh conversion of the program with these
  // settings.
  const TStepSettings other = Settings(5, 1, "2", "-20");
  for (const RoundTrip& c : RoundTrips()) {
    const std::string processed = Processed(program, settings, c.rules);
    const std::string expected = LinesWithBreaks(program);
    const std::string replaced = Processed(program, other, c.rules);
    for (const bool read_block : {false, true}) {
      const Undone removed = InMemory(processed, settings, read_block, c.rules, std::nullopt);
      // The message is evaluated only if the check fails, so the mismatch line is not read from a
      // result that is ok.
      EXPECT_TRUE(removed.result.ok()) << c.name << " at " << *removed.result.mismatch_line;
      EXPECT_EQ(Escaped(removed.out), Escaped(expected)) << c.name;
      const Undone other_blocks = InMemory(processed, settings, read_block, c.rules, other);
      EXPECT_EQ(Escaped(other_blocks.out), Escaped(replaced)) << c.name;
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, processed.size()}) {
        const Undone streamed =
            ByStream(processed, settings, read_block, c.rules, other, CodePage::kGbk936, chunk);
        EXPECT_TRUE(streamed.result.ok()) << c.name;
        EXPECT_EQ(Escaped(streamed.out), Escaped(replaced)) << c.name << " chunk " << chunk;
      }
    }
    // Read from the text: the settings it was processed with.
    const Undone read = InMemory(processed, Settings(0, 0, "2", "1"), true, c.rules, other);
    EXPECT_TRUE(read.result.ok()) << c.name;
    EXPECT_EQ(read.result.settings.DwellText, "500") << c.name;
    EXPECT_EQ(Escaped(read.out), Escaped(replaced)) << c.name;
  }
}

TEST(RuleSteps, BlocksNotWhereTheRulesPutThemNameTheFirstLineThatDiffers) {
  const TStepSettings settings = Settings(0, 0, "1", "500");
  TStepRules every_2, every_3;
  every_2.Every = 2;
  every_3.Every = 3;
  struct Case {
    const char* name;
    std::string text;
    TStepSettings settings;
    bool read_block;
    TStepRules rules;
    std::int64_t line;
    const char* expected;
  } const cases[] = {
      // Blocks after X1 and X3; every third line from X1 wants one after X1
      // and then after the fourth program line, which is line 6 here.
      {"other_every", Processed("X1\r\nX2\r\nX3\r\nX4", settings, every_2), settings, false,
       every_3, 7, "M301"},
      {"other_dwell",
       Processed("X1\r\nX2", Settings(0, 0, "1", "600"), {}),
       settings,
       false,
       {},
       3,
       "G04P500"},
      {"other_dwell_read",
       Processed("X1\r\nX2", settings, {}) + "X3\r\nM301\r\nG04P600\r\n",
       settings,
       true,
       {},
       9,
       "G04P500"},
      {"missing_at_the_end", "X1\r\nM301\r\n", settings, false, {}, 3, "G04P500"},
      {"block_line_cut_short", "X1\r\nM301\r\nG04P50\r\n", settings, false, {}, 3, "G04P500"},
      {"block_line_too_long", "X1\r\nM3010\r\nG04P500\r\n", settings, false, {}, 2, "M301"},
      {"missing_at_the_end_read", "X1\r\nM301\r\n", settings, true, {}, 3, ""},
      {"no_block_at_all", "X1\r\nX2\r\n", settings, false, {}, 2, "M301"},
      {"no_block_to_read", "X1\r\nX2\r\nX3\r\n", settings, true, {}, 2, ""},
  };
  for (const auto& c : cases) {
    // A size of 0 stands for the run in memory. It must not reach ByStream, whose loop would not
    // move forward.
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
      const Undone undone = chunk == 0
                                ? InMemory(c.text, c.settings, c.read_block, c.rules, std::nullopt)
                                : ByStream(c.text, c.settings, c.read_block, c.rules, std::nullopt,
                                           CodePage::kGbk936, chunk);
      // This has to be an ASSERT, as the next check reads the mismatch line, which a successful
      // result need not have.
      ASSERT_FALSE(undone.result.ok()) << c.name;
      EXPECT_EQ(*undone.result.mismatch_line, c.line) << c.name << " chunk " << chunk;
      EXPECT_EQ(undone.result.expected, c.expected) << c.name;
    }
  }
}

// Finding no place for a block counts as success with zero blocks, not as a mismatch. The text
// still comes back with CR LF after each line, the last one included.
TEST(RuleSteps, ATextTheRulesPutNoBlockInIsGivenBack) {
  TStepRules rules;
  rules.OnlyToolChange = true;
  const Undone undone = InMemory("G0 X1\nX2", TStepSettings(), false, rules, std::nullopt);
  EXPECT_TRUE(undone.result.ok());
  EXPECT_EQ(undone.result.blocks, 0);
  EXPECT_EQ(undone.out, "G0 X1\r\nX2\r\n");
}

struct CheckCase {
  const char* name;
  std::string text;
  TStepSettings settings;
  TStepRules rules;
  const char* warnings;  // "LINE:KIND ..."
};

// Joins the warnings in the order they arrive, so the comparisons below check that order as well
// as the kinds.
std::string WarningsOf(const std::vector<StepWarning>& warnings) {
  std::string out;
  for (const StepWarning& w : warnings) {
    if (!out.empty()) out += ' ';
    out += std::to_string(w.line) + ":" + std::string(StepWarningName(w.kind));
  }
  return out;
}

// Warnings about compensation and cycles concern lines that get a block, and go by the state after
// the line: G40 and G80 lines are already free of them. "own" is about the program's own lines and
// comes even where the rules place no block. A negative dwell is reported once, at the first
// block, though both lines get one. The G41 on the unreadable line changes no state, so the X1
// after it brings no warning.
TEST(StepCheck, WarnsOfEachKindWhereItShouldAndNowhereElse) {
  const TStepSettings s = Settings(0, 0, "1", "500");
  TStepRules only_tool;
  only_tool.OnlyToolChange = true;
  TStepRules skip_end;
  skip_end.SkipEnd = true;
  // A block of M01 alone writes no port, so a missing port is no reason to warn in "port_unused".
  TStepRules m01;
  m01.BlockLines = {"M01"};
  const CheckCase cases[] = {
      {"comp", "G41 D1 G1 X1\nX2\nG40 X0\nX1", s, {}, "1:comp 2:comp"},
      {"comp_no_block_there", "G41 D1 G1 X1\nG40 X0\nT1", s, only_tool, ""},
      {"cycle", "G81 Z-5 R1\nX5\nG80\nX6", s, {}, "1:cycle 2:cycle"},
      {"cycle_ended_by_motion", "G83 Z-1\nG0 X0\nX1", s, {}, "1:cycle"},
      {"end", "X1\nM30\n%", s, {}, "2:end 3:end"},
      {"end_skipped", "X1\nM30\n%", s, skip_end, ""},
      {"call", "M98 P100\nM99", s, {}, "1:call 2:call"},
      {"call_not_m9", "M9\nM980", s, {}, ""},
      {"own", "M301\n M4 16 \nG04P500\nG04P-5\n", s, only_tool, "1:own 2:own 3:own 4:own"},
      {"own_not", "M301 X1\nm301\nM3\nG04P\nG04P1.5\n(M301)\n/M301", s, {}, ""},
      {"port", "X1\nX2", Settings(-1, 0, "2", "500"), {}, "2:port"},
      {"port_given", "X1\nX2", s, {}, ""},
      {"port_unused", "X1\nX2", Settings(-1, 0, "1", "500"), m01, ""},
      {"dwell", "X1\nX2", Settings(0, 0, "1", "-5"), {}, "1:dwell"},
      {"dwell_zero", "X1\nX2", Settings(0, 0, "1", "0"), {}, ""},
      {"unreadable_changes_no_state", "#1=2 G41\nX1", s, {}, ""},
  };
  for (const CheckCase& c : cases) {
    WorkingText working;
    working.ReplaceText(c.text);
    EXPECT_EQ(WarningsOf(CheckSteps(working, c.settings, c.rules)), c.warnings) << c.name;
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.text.size() + 1}) {
      std::vector<StepWarning> streamed;
      StreamStepChecker checker(c.settings, c.rules, CodePage::kGbk936,
                                [&](const StepWarning& w) { streamed.push_back(w); });
      for (std::size_t at = 0; at < c.text.size(); at += chunk) {
        EXPECT_EQ(checker.Feed(std::string_view(c.text).substr(at, chunk)), std::string::npos);
      }
      checker.Finish();
      EXPECT_EQ(WarningsOf(streamed), c.warnings) << c.name << " streamed in pieces of " << chunk;
    }
  }
}

// Random programs and random rules: the conversion streamed is the one in
// memory, the plain block written out as templates is today's conversion, and
// removal with the same settings and rules gives the program back.
TEST(RuleSteps, RandomProgramsAndRules) {
  const std::string_view vocabulary[] = {
      "",          "%",       "O100",     "(\xB4\xD6)", "; note",  "N10 G0 X1",
      "N20 G1 Y2", "/G1 X3",  "/5 G0 Z1", "T1 M6",      "M98 P10", "G41 D1 X1",
      "G40",       "G81 Z-1", "G80",      "M30",        "#1=2",    "M301",
      "G04P500",   "M401",    "o100 sub", "X1 (\x81)",  "G4 P1",   "\xB6\xFE",
  };
  std::mt19937 random(30);
  // Gives 0 to n - 1, so n must be above 0. The seed is fixed and a failing round comes back on
  // the next run.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 300; ++round) {
    std::string program;
    const int lines = pick(12);
    for (int i = 0; i < lines; ++i) {
      program += vocabulary[pick(static_cast<int>(std::size(vocabulary)))];
      program += pick(4) == 0 ? "\n" : "\r\n";
    }
    if (pick(3) == 0) program += "X9";  // no final break
    TStepRules rules;
    rules.SkipBlank = pick(2) == 0;
    rules.SkipComment = pick(2) == 0;
    rules.SkipTape = pick(2) == 0;
    rules.SkipName = pick(2) == 0;
    rules.SkipEnd = pick(3) == 0;
    rules.OnlyMotion = pick(3) == 0;
    rules.OnlyRapid = pick(4) == 0;
    rules.OnlyToolChange = pick(4) == 0;
    rules.OnlyNMultiple = pick(3) == 0 ? pick(25) : 0;
    if (pick(3) == 0) rules.EndLineText = std::to_string(pick(12));
    rules.Every = 1 + pick(4);
    // Relies on the modes having the values 0 to 2. If a mode is added, the bound has to grow here
    // and in the test of the rule reader below.
    rules.BlockDelete = static_cast<BlockDeleteMode>(pick(3));
    if (pick(2) == 0) rules.BlockLines = {"{mode}{port}", "G04 P{seconds}"};
    // Overrides the draw before it: about a quarter of the rounds use M01, and the rest are split
    // evenly between the seconds template and the plain block.
    if (pick(4) == 0) rules.BlockLines = {"M01"};
    // Ports run from -1, for none, to 15 and dwells from -1000 to 1000. The order in which the
    // arguments are evaluated is unspecified in C++, so the same seed may give other settings with
    // another compiler.
    const TStepSettings settings =
        Settings(pick(17) - 1, pick(2), std::to_string(pick(5)), std::to_string(pick(2001) - 1000));
    // The bytes above 0x7F in the vocabulary are not valid UTF-8, so half of the rounds also check
    // that such bytes pass through unchanged.
    const CodePage cp = pick(2) == 0 ? CodePage::kGbk936 : CodePage::kUtf8;
    const std::string processed = Processed(program, settings, rules, cp);
    ASSERT_EQ(
        Escaped(Streamed(program, settings, rules, cp, static_cast<std::size_t>(1 + pick(9)))),
        Escaped(processed))
        << Escaped(program);
    TStepRules written_out;
    written_out.BlockLines = {"{mode}{port}", "G04P{dwell}"};
    ASSERT_EQ(Processed(program, settings, written_out, cp),
              Processed(program, settings, TStepRules(), cp));
    // Both ways of getting the settings must lead to the same text, also when the program has
    // block-like lines of its own or the block holds nothing to read.
    for (const bool read_block : {false, true}) {
      const Undone removed = InMemory(processed, settings, read_block, rules, std::nullopt, cp);
      ASSERT_TRUE(removed.result.ok())
          << Escaped(program) << " line " << *removed.result.mismatch_line;
      ASSERT_EQ(Escaped(removed.out), Escaped(LinesWithBreaks(program, cp))) << Escaped(program);
      const Undone streamed = ByStream(processed, settings, read_block, rules, std::nullopt, cp,
                                       static_cast<std::size_t>(1 + pick(9)));
      ASSERT_EQ(Escaped(streamed.out), Escaped(removed.out)) << Escaped(program);
    }
  }
}

// The reader of the rules reads only the facts that the rules in force need
// (StepRuleNeeds): over random programs and random rule sets, its decisions,
// line by line, are those of a reader that reads every fact.
TEST(StepRules, TheFactsTheRulesNeedGiveTheDecisionsOfAllFacts) {
  const std::string_view words[] = {
      "G0",   "G00",   "g0",    "G1",  "G01", "G4",  "G04",    "G4.0", "G4.5", "G10",  "G92",
      "G092", "G92.1", "G38.2", "G80", "G81", "G41", "G40",    "M2",   "M02",  "M30",  "m030",
      "M2.5", "M6",    "M06",   "M98", "M3",  "N10", "N15",    "n0",   "N-5",  "N7.0", "N7.5",
      "T1",   "t02",   "O100",  "o12", "O+1", "X1",  "Y-.5",   "Z3.",  "a1",   "W+2",  "P500",
      "F100", "S12",   "(c)",   ";x",  "#1",  "G",   "X1.2.3",
  };
  const std::string_view leads[] = {"", "", "", "", " ", "/", "/3 ", "%", ":12", "\t"};
  std::mt19937 random(35);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> program;
    for (int lines = 1 + pick(12); lines > 0; --lines) {
      std::string line(leads[pick(static_cast<int>(std::size(leads)))]);
      for (int n = pick(6); n > 0; --n) {
        line += words[pick(static_cast<int>(std::size(words)))];
        // Two times out of three the next word follows directly, as in "G1X1", so words have to be
        // told apart without a space between them.
        if (pick(3) == 0) line += pick(4) == 0 ? "\t" : " ";
      }
      program.push_back(std::move(line));
    }
    TStepRules rules;
    rules.SkipBlank = pick(2) == 0;
    rules.SkipComment = pick(2) == 0;
    rules.SkipTape = pick(2) == 0;
    rules.SkipName = pick(2) == 0;
    rules.SkipEnd = pick(2) == 0;
    rules.OnlyMotion = pick(2) == 0;
    rules.OnlyRapid = pick(3) == 0;
    rules.OnlyToolChange = pick(3) == 0;
    rules.OnlyNMultiple = pick(3) == 0 ? 1 + pick(6) : 0;
    rules.Every = 1 + pick(3);
    rules.BlockDelete = static_cast<BlockDeleteMode>(pick(3));
    const TStepSettings settings = Settings(0, 0, std::to_string(1 + pick(3)), "500");
    // The reader under test and the three objects that stand against it live for the whole
    // program, because motion state, the program end and the count for every Nth line carry over
    // from line to line.
    StepRuleLines reduced(settings, rules);
    GcodeLineReader full_reader;
    GcodeProgramReader full_program;
    StepRuleDecider full(settings, rules);
    std::string shown;
    for (std::size_t i = 0; i < program.size(); ++i) {
      const std::string& line = program[i];
      // Collects the program up to the current line for the failure message, since a wrong
      // decision may stem from a line further up.
      shown += line + "\n";
      StepPlace place;
      if (pick(4) == 0 && line.size() > 1) {
        // In two pieces, as a stream may bring it.
        const std::size_t cut =
            1 + static_cast<std::size_t>(pick(static_cast<int>(line.size() - 1)));
        // The cut lies between 1 and the length less 1, so neither piece is empty; this is why
        // lines of one character go the other way. It may fall inside a word, as in "G0" and "0",
        // and the reader has to join the halves. End then closes the line and gives its place.
        reduced.Feed(line.data(), cut);
        reduced.Feed(line.data() + cut, line.size() - cut);
        place = reduced.End();
      } else {
        place = reduced.Place(line);
      }
      // The order matters: the line is read, the program state advances over it, and only then is
      // the place decided. A block stands after its line, so the decision needs the state that the
      // line leaves behind.
      const GcodeLine& facts = full_reader.Read(line);
      full_program.Advance(facts);
      const StepPlace expected =
          full.Next(static_cast<std::int64_t>(i + 1), facts, full_program.state());
      ASSERT_EQ(place, expected) << "line " << i + 1 << " of\n" << Escaped(shown);
    }
  }
}

}  // namespace
}  // namespace kvt7
