/*
 * Checks what an argument list turns into: options to convert with, a request for help or the
 * version, or a usage error with its exact text. The lists go through Parse, or straight to
 * ParseCommandLine where a row sets the environment, and the action is checked before the options
 * or the error that go with it. PlanJobs then carries parsed options on to input and output names,
 * and SuffixedName and BaseName are also tried by themselves. Several tests loop over a table of
 * rows, so a new case is usually one more row. The last test walks OptionTable instead, so an
 * option added there is tried against the parser and the help without a row here.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7::cli {
namespace {

// Passes no environment, so an empty list ends here in the "no input file" error; rows that need
// standard input or the progress variable call ParseCommandLine with an Environment instead. The
// views are not copied to strings, so text built at run time must outlive the call, as `arg` does
// in the OptionTable test.
CommandLine Parse(std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> list(args);
  return ParseCommandLine(list);
}

// Streamed into the assertions on the action: when arguments that should be accepted are refused,
// the failure then shows the parser's own message instead of two enum values. The error is read
// only for kUsageError.
std::string Describe(const CommandLine& line) {
  return line.action == Action::kUsageError ? "usage error: " + line.error : "no usage error";
}

// The numbers in the rows trace the parsing: port $A is 10 and so index 9, dwell 0x10 is written
// back as 16, and -$FFFFFFFF becomes 1, because $FFFFFFFF read as 32 bits is -1 and the minus sign
// turns it round.
TEST(ParseCommandLine, SettingsAreFilledAsTheWindowFillsThem) {
  struct Case {
    // The strings behind an initializer_list live as long as `cases`, because the array is
    // initialised in place as an aggregate. A Case copied into a container that outlives the table
    // would be left with a dangling list.
    std::initializer_list<std::string_view> args;
    // Both count from 0, while the user counts ports from 1: --port 16 gives index 15. For the
    // contact, no is 0 and nc is 1.
    std::int32_t port_index, contact_index;
    std::string start, dwell;
  } const cases[] = {
      {{"p.nc"}, 0, 0, "1", "500"},  // the window's starting values
      {{"--port", "16", "--contact", "nc", "p.nc"}, 15, 1, "1", "500"},
      {{"--port=1", "--contact=no", "p.nc"}, 0, 0, "1", "500"},
      {{"--port", "$A", "p.nc"}, 9, 0, "1", "500"},
      // The start line is kept as typed; the conversion reads it.
      {{"--start", "  $1A", "p.nc"}, 0, 0, "  $1A", "500"},
      {{"--start", "-3", "p.nc"}, 0, 0, "-3", "500"},
      {{"--start=-2147483648", "p.nc"}, 0, 0, "-2147483648", "500"},
      // The dwell is written in its normalised form.
      {{"--dwell", "0x10", "p.nc"}, 0, 0, "1", "16"},
      {{"--dwell", "  007", "p.nc"}, 0, 0, "1", "7"},
      {{"--dwell=-0", "p.nc"}, 0, 0, "1", "0"},
      {{"--dwell", "-$FFFFFFFF", "p.nc"}, 0, 0, "1", "1"},
      {{"--dwell", "+2147483647", "p.nc"}, 0, 0, "1", "2147483647"},
      {{"--port", "2", "--port", "3", "p.nc"}, 2, 0, "1", "500"},  // the last one counts
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    // ASSERT leaves the whole test at the first refused row, so the rows after it are not run. The
    // options below are worth comparing only once the action is kConvert; a mismatch among them
    // lets the loop go on.
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    EXPECT_EQ(line.options.settings.PortIndex, c.port_index);
    EXPECT_EQ(line.options.settings.ContactIndex, c.contact_index);
    EXPECT_EQ(line.options.settings.StartLineText, c.start);
    EXPECT_EQ(line.options.settings.DwellText, c.dwell);
  }
}

TEST(ParseCommandLine, OutputsAndOtherOptions) {
  {
    const CommandLine line = Parse({"p.nc"});
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    EXPECT_EQ(line.options.output_mode, OutputMode::kSingle);
    // With one input and no output option the result goes to "-", not to a file beside the input.
    EXPECT_EQ(line.options.output, "-");
    EXPECT_EQ(line.options.code_page, std::nullopt);  // auto
    EXPECT_EQ(line.options.progress, ProgressMode::kAuto);
    EXPECT_EQ(line.options.chunk_size, kDefaultChunkSize);
  }
  {
    // Shows the three ways to give a value: joined to a short option (-oout.nc), after an equals
    // sign, and as the next argument. "filter" is used up by --progress, so "-" is left as the
    // only input.
    const CommandLine line = Parse({"-oout.nc", "--code-page=single", "--progress", "filter", "-"});
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    EXPECT_EQ(line.options.output, "out.nc");
    EXPECT_EQ(line.options.inputs, std::vector<std::string>{"-"});
    EXPECT_EQ(line.options.code_page, CodePage::kSingleByte);
    EXPECT_EQ(line.options.progress, ProgressMode::kFilter);
  }
  {
    // A value is taken as it is, even when it looks like an option.
    const CommandLine line = Parse({"-o", "--help", "--", "-p.nc"});
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    EXPECT_EQ(line.options.output, "--help");
    // After "--" a name with a leading dash is an input. Without it such an argument is read as an
    // option, as "-x" is in MistakesAreUsageErrors.
    EXPECT_EQ(line.options.inputs, std::vector<std::string>{"-p.nc"});
  }
  {
    const CommandLine line = Parse({"--in-place", "a.nc", "b.nc"});
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    EXPECT_EQ(line.options.output_mode, OutputMode::kInPlace);
    const std::vector<Job> jobs = PlanJobs(line.options);
    // The size is asserted because jobs[1] below would read past the end of a shorter vector.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].input, "b.nc");
    // In place, the output name of a job is its input name.
    EXPECT_EQ(jobs[1].output, "b.nc");
  }
  {
    // Options may stand between file names, and --suffix applies to the input before it as well as
    // to the one after it.
    const CommandLine line = Parse({"a.nc", "--suffix", "_step", "dir.v2/b"});
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    const std::vector<Job> jobs = PlanJobs(line.options);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].output, "a_step.nc");
    // The only dot is in the folder name, so "b" has no extension and the suffix goes at its end,
    // not after "dir".
    EXPECT_EQ(jobs[1].output, "dir.v2/b_step");
  }
}

TEST(ParseCommandLine, StepBlocksRemovedOrReplaced) {
  struct Case {
    std::initializer_list<std::string_view> args;
    StepsAction steps;
    // Kept apart from the start text because the text cannot tell the two cases: the first two
    // rows both end with "1", and only this flag shows that the second was typed by the user.
    bool start_given;
    // Port 3 is index 2 and port 16 is index 15. The removal rows stay at 0, since --port together
    // with --remove-steps is a usage error.
    std::int32_t port_index;
    std::string start;
  } const cases[] = {
      {{"p.nc"}, StepsAction::kInsert, false, 0, "1"},
      {{"--start", "1", "p.nc"}, StepsAction::kInsert, true, 0, "1"},
      {{"--remove-steps", "p.nc"}, StepsAction::kRemove, false, 0, "1"},
      // --start 1 is a start line given, not the default: the blocks must
      // start there.
      {{"--remove-steps", "--start", "1", "p.nc"}, StepsAction::kRemove, true, 0, "1"},
      {{"--start=$10", "--remove-steps", "p.nc"}, StepsAction::kRemove, true, 0, "$10"},
      {{"--replace-steps", "--port", "3", "p.nc"}, StepsAction::kReplace, false, 2, "1"},
      {{"--port=16", "--replace-steps", "--start", "-2", "p.nc"},
       StepsAction::kReplace,
       true,
       15,
       "-2"},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    EXPECT_EQ(line.options.steps, c.steps);
    EXPECT_EQ(line.options.start_given, c.start_given);
    EXPECT_EQ(line.options.settings.PortIndex, c.port_index);
    EXPECT_EQ(line.options.settings.StartLineText, c.start);
  }
}

TEST(ParseCommandLine, CodePages) {
  struct Case {
    std::string_view value;
    // An empty optional stands for auto, so "no code page chosen" is a value of its own and not
    // one of the enum's.
    std::optional<CodePage> code_page;
  } const cases[] = {
      {"auto", std::nullopt},
      {"936", CodePage::kGbk936},
      {"utf8", CodePage::kUtf8},
      {"single", CodePage::kSingleByte},
  };
  for (const Case& c : cases) {
    // Each value follows an earlier --code-page=936. The row for auto therefore shows that a later
    // auto takes the choice back to nullopt, which a single option could not tell from the
    // default.
    const CommandLine line = Parse({"--code-page=936", "--code-page", c.value, "p.nc"});
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    EXPECT_EQ(line.options.code_page, c.code_page) << c.value;
  }
}

TEST(ParseCommandLine, OutputDirKeepsEachName) {
  struct Case {
    std::initializer_list<std::string_view> args;
    // One name for each input, in the order of the inputs. The input's folder is dropped, absolute
    // or not, so "/abs/c" becomes "out/c". A slash that already ends the folder name is not
    // doubled: "out/" gives "out/a_s.nc", and "/" gives "/a_s.nc".
    std::vector<std::string> outputs;
  } const cases[] = {
      {{"--output-dir", "out", "a.nc", "dir.v2/b.Tap", "/abs/c"},
       {"out/a.nc", "out/b.Tap", "out/c"}},
      {{"--output-dir=out/", "--suffix", "_s", "dir/a.nc", "b"}, {"out/a_s.nc", "out/b_s"}},
      {{"--suffix", "_s", "--output-dir", "/", "a.nc"}, {"/a_s.nc"}},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    // Stays kFolder when --suffix is given too, whichever of the two comes first; the suffix then
    // only changes the name inside the folder.
    EXPECT_EQ(line.options.output_mode, OutputMode::kFolder);
    std::vector<std::string> outputs;
    // Comparing the collected vector as a whole checks the number and the order of the jobs along
    // with their names.
    for (const Job& job : PlanJobs(line.options)) outputs.push_back(job.output);
    EXPECT_EQ(outputs, c.outputs);
  }
}

// Without a file name a filter reads standard input, unless that is a
// terminal; AXIS_PROGRESS_BAR=1 turns --progress auto into filter lines.
TEST(ParseCommandLine, EnvironmentDecidesStandardInputAndProgress) {
  // The environment is handed to the parser as a value, so a row picks its own terminal state and
  // variable.
  const Environment piped{.stdin_is_terminal = false, .axis_progress_bar = false};
  const Environment filter{.stdin_is_terminal = true, .axis_progress_bar = true};
  struct Case {
    std::initializer_list<std::string_view> args;
    Environment environment;
    Action action;
    // Usage-error rows expect an empty list: "-" is filled in only where reading standard input is
    // possible. --in-place and --suffix cannot use it, so with them a piped standard input does
    // not replace the missing file name.
    std::vector<std::string> inputs;
    // The variable acts on auto alone, whether auto is the default or typed out; --progress=none
    // still wins over it.
    ProgressMode progress;
  } const cases[] = {
      {{}, piped, Action::kConvert, {"-"}, ProgressMode::kAuto},
      {{"-o", "out.nc", "--port", "2"}, piped, Action::kConvert, {"-"}, ProgressMode::kAuto},
      {{"a.nc"}, piped, Action::kConvert, {"a.nc"}, ProgressMode::kAuto},
      {{}, Environment{}, Action::kUsageError, {}, ProgressMode::kAuto},
      {{"--in-place"}, piped, Action::kUsageError, {}, ProgressMode::kAuto},
      {{"--suffix", "_s"}, piped, Action::kUsageError, {}, ProgressMode::kAuto},
      {{"a.nc"}, filter, Action::kConvert, {"a.nc"}, ProgressMode::kFilter},
      {{"--progress=auto", "a.nc"}, filter, Action::kConvert, {"a.nc"}, ProgressMode::kFilter},
      {{"--progress=none", "a.nc"}, filter, Action::kConvert, {"a.nc"}, ProgressMode::kNone},
  };
  for (const auto& c : cases) {
    const std::vector<std::string_view> list(c.args);
    const CommandLine line = ParseCommandLine(list, c.environment);
    // EXPECT and not ASSERT, because this table mixes accepted and refused lists, and the inputs
    // and the progress mode are compared for both.
    EXPECT_EQ(line.action, c.action) << Describe(line);
    EXPECT_EQ(line.options.inputs, c.inputs);
    EXPECT_EQ(line.options.progress, c.progress);
  }
}

// The rule options fill the rules as the core holds them; together they
// add up, and the last value of an option counts (a block line is kept each
// time).
TEST(ParseCommandLine, RuleOptionsFillTheRules) {
  // Starts from default rules and applies one change, so a row names only the fields its options
  // should touch. As the rules are compared whole, an option that also altered some other field
  // would fail its row.
  const auto rules = [](auto change) {
    TStepRules r;
    change(r);
    return r;
  };
  struct Case {
    std::initializer_list<std::string_view> args;
    TStepRules rules;
  } const cases[] = {
      {{"p.nc"}, TStepRules()},
      {{"--skip", "blank,tape", "p.nc"},
       rules([](TStepRules& r) { r.SkipBlank = r.SkipTape = true; })},
      {{"--skip=comment,name,end", "p.nc"},
       rules([](TStepRules& r) { r.SkipComment = r.SkipName = r.SkipEnd = true; })},
      {{"--skip", "idle", "p.nc"}, rules([](TStepRules& r) { r.SkipIdle(); })},
      {{"--only", "motion,rapid,toolchange,nmultiple:$A", "p.nc"}, rules([](TStepRules& r) {
         r.OnlyMotion = r.OnlyRapid = r.OnlyToolChange = true;
         // $A is hexadecimal for 10. In the next row the same multiple given twice is accepted;
         // two different ones are refused in BadRuleValuesAreUsageErrors.
         r.OnlyNMultiple = 10;
       })},
      {{"--only", "nmultiple:5,nmultiple:5", "p.nc"},
       rules([](TStepRules& r) { r.OnlyNMultiple = 5; })},
      {{"--end", " 0x20", "--every", "3", "p.nc"}, rules([](TStepRules& r) {
         r.EndLineText = " 0x20";  // kept as typed, as the start line is
         r.Every = 3;
       })},
      {{"--block-delete", "prefix", "p.nc"},
       rules([](TStepRules& r) { r.BlockDelete = BlockDeleteMode::kPrefix; })},
      {{"--block-delete=same", "p.nc"}, TStepRules()},
      {{"--block-delete", "prefix", "--block-delete", "skip", "p.nc"},
       rules([](TStepRules& r) { r.BlockDelete = BlockDeleteMode::kSkip; })},
      {{"--block-line", "M01", "--block-line=G04 P{seconds}", "--block-line", "", "p.nc"},
       rules([](TStepRules& r) {
         // The lines keep the order in which they were given, and an empty value counts as a line
         // of its own instead of being dropped or clearing the list.
         r.BlockLines = {"M01", "G04 P{seconds}", ""};
       })},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    ASSERT_EQ(line.action, Action::kConvert) << Describe(line);
    // The label is the first argument of the row, so a row needs at least one: begin() of an empty
    // list must not be dereferenced.
    EXPECT_EQ(line.options.rules, c.rules) << *c.args.begin();
    EXPECT_FALSE(line.options.check);
  }
  // Stands outside the table, whose rows expect `check` to be false. Two inputs are fine here
  // without --in-place, --suffix or --output-dir, since --check writes no file.
  const CommandLine check = Parse({"--check", "--skip", "idle", "a.nc", "b.nc"});
  ASSERT_EQ(check.action, Action::kConvert) << Describe(check);
  EXPECT_TRUE(check.options.check);
  EXPECT_EQ(check.options.inputs, (std::vector<std::string>{"a.nc", "b.nc"}));
}

TEST(ParseCommandLine, BadRuleValuesAreUsageErrors) {
  // Messages are compared to the letter, so a change of wording in the parser has to be made in
  // these hints as well. For a list the hint is followed by the element at fault: "blank," splits
  // into "blank" and an empty word, and the empty one is reported.
  const std::string skip_hint =
      "give a comma-separated list of blank, comment, tape, name, end or idle";
  const std::string only_hint =
      "give a comma-separated list of motion, rapid, toolchange or nmultiple:K";
  // Used once the word has its colon but K is missing or out of range. "nmultiple" without a colon
  // counts as an unknown kind and gets only_hint.
  const std::string k_hint = "give nmultiple:K with K a whole number from 1 to 2147483647";
  // CR and LF are control characters too, but they get this hint and not ascii_hint, because the
  // user can act on it by splitting the text over several --block-line options. Where the break
  // stands, at the start, in the middle or at the end, makes no difference.
  const std::string break_hint =
      "give a single line: a line break (CR or LF) cannot stand in it; give each line of the "
      "block with its own --block-line";
  const std::string ascii_hint =
      "give printable ASCII characters only (a control character or a byte beyond ASCII reads "
      "differently in each code page)";
  struct Case {
    std::initializer_list<std::string_view> args;
    std::string error;
  } const cases[] = {
      {{"--skip", "blanks", "p.nc"},
       "invalid value \"blanks\" for --skip: " + skip_hint + " (unknown kind \"blanks\")"},
      {{"--skip", "blank,", "p.nc"},
       "invalid value \"blank,\" for --skip: " + skip_hint + " (unknown kind \"\")"},
      {{"--skip=", "p.nc"}, "invalid value \"\" for --skip: " + skip_hint + " (unknown kind \"\")"},
      {{"--skip", "Blank", "p.nc"},
       "invalid value \"Blank\" for --skip: " + skip_hint + " (unknown kind \"Blank\")"},
      {{"--only", "motion,arc", "p.nc"},
       "invalid value \"motion,arc\" for --only: " + only_hint + " (unknown kind \"arc\")"},
      {{"--only", "nmultiple:0", "p.nc"},
       "invalid value \"nmultiple:0\" for --only: " + k_hint + " (\"nmultiple:0\" is not)"},
      {{"--only", "nmultiple:-5", "p.nc"},
       "invalid value \"nmultiple:-5\" for --only: " + k_hint + " (\"nmultiple:-5\" is not)"},
      {{"--only", "nmultiple:", "p.nc"},
       "invalid value \"nmultiple:\" for --only: " + k_hint + " (\"nmultiple:\" is not)"},
      {{"--only", "nmultiple", "p.nc"},
       "invalid value \"nmultiple\" for --only: " + only_hint + " (unknown kind \"nmultiple\")"},
      {{"--only", "nmultiple:2,nmultiple:3", "p.nc"},
       "invalid value \"nmultiple:2,nmultiple:3\" for --only: give one nmultiple:K only"},
      {{"--end", "ten", "p.nc"},
       "invalid value \"ten\" for --end: give a whole number from -2147483648 to 2147483647, "
       "decimal or hexadecimal after $, x or 0x"},
      {{"--every", "0", "p.nc"},
       "invalid value \"0\" for --every: give a whole number from 1 to 2147483647"},
      {{"--every", "1.5", "p.nc"},
       "invalid value \"1.5\" for --every: give a whole number from 1 to 2147483647"},
      {{"--block-delete", "on", "p.nc"},
       "invalid value \"on\" for --block-delete: give same, prefix or skip"},
      {{"--block-line", "M01\r\nM00", "p.nc"},
       "invalid value \"M01\r\nM00\" for --block-line: " + break_hint},
      {{"--block-line", "M01", "--block-line", "M00\n", "p.nc"},
       "invalid value \"M00\n\" for --block-line: " + break_hint},
      {{"--block-line", "\rM00", "p.nc"},
       "invalid value \"\rM00\" for --block-line: " + break_hint},
      {{"--block-line", "(\xB5\xDA)", "p.nc"},
       "invalid value \"(\xB5\xDA)\" for --block-line: " + ascii_hint},
      {{"--block-line", "M0\x1b", "p.nc"},
       "invalid value \"M0\x1b\" for --block-line: " + ascii_hint},
      {{"--check", "--remove-steps", "p.nc"},
       "--check cannot be used with --remove-steps or --replace-steps"},
      {{"--check", "-o", "out.nc", "p.nc"},
       "--check writes no file: it cannot be used with -o, --in-place, --suffix or --output-dir"},
      {{"--check", "--in-place", "p.nc"},
       "--check writes no file: it cannot be used with -o, --in-place, --suffix or --output-dir"},
      {{"--check=yes", "p.nc"}, "option --check takes no value"},
      {{"--block-line"}, "option --block-line needs a value"},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    // The expected error labels the row, since an accepted list has no message of its own to show.
    ASSERT_EQ(line.action, Action::kUsageError) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(ParseCommandLine, HelpAndVersionWin) {
  EXPECT_EQ(Parse({"--help"}).action, Action::kHelp);
  // 99 is not a valid port and --bogus below is no option, yet the request that comes after them
  // is answered. Neither needs an input file.
  EXPECT_EQ(Parse({"--port", "99", "-h"}).action, Action::kHelp);
  EXPECT_EQ(Parse({"--version"}).action, Action::kVersion);
  EXPECT_EQ(Parse({"--bogus", "--version"}).action, Action::kVersion);
  // Compared whole, line end included, so a new version number has to be entered here too.
  EXPECT_EQ(VersionText(), "kvt7step-cli 1.0.0\n");
  // Every option that a user may give is explained.
  const std::string help = HelpText();
  // The last two entries are not options: the help must also mention the environment variable and
  // have its part on the exit status.
  for (const char* option :
       {"--output",       "--in-place",        "--suffix",       "--output-dir",
        "--port",         "--contact",         "--start",        "--dwell",
        "--code-page",    "--progress",        "--help",         "--version",
        "--remove-steps", "--replace-steps",   "--skip",         "--only",
        "--end",          "--every",           "--block-delete", "--block-line",
        "--check",        "AXIS_PROGRESS_BAR", "Exit status"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// Covers values refused one by one, options that exclude each other and inputs that do not fit the
// output mode. Some rows sit right at a limit: 2147483648 is one above the largest dwell, and
// $100000000 is one above $FFFFFFFF, which is still accepted. Blanks are allowed before a number
// but not after it, so "12 " is refused.
TEST(ParseCommandLine, MistakesAreUsageErrors) {
  struct Case {
    std::initializer_list<std::string_view> args;
    // The whole message. Conflicts depend on an option being given, not on its value or place:
    // --dwell=0 before --remove-steps is refused just as --port 3 after it is.
    std::string error;
  } const cases[] = {
      {{}, "no input file; give a file name, or - for standard input"},
      {{"--port", "3"}, "no input file; give a file name, or - for standard input"},
      {{"a.nc", "b.nc"}, "several input files need --in-place, --suffix or --output-dir"},
      {{"--bogus", "p.nc"}, "unknown option \"--bogus\""},
      {{"-x", "p.nc"}, "unknown option \"-x\""},
      {{"--in-place=yes", "p.nc"}, "option --in-place takes no value"},
      {{"p.nc", "--port"}, "option --port needs a value"},
      {{"p.nc", "-o"}, "option -o needs a value"},
      {{"--port", "0", "p.nc"}, "invalid value \"0\" for --port: give an input port from 1 to 16"},
      {{"--port", "17", "p.nc"},
       "invalid value \"17\" for --port: give an input port from 1 to 16"},
      {{"--port", "1.0", "p.nc"},
       "invalid value \"1.0\" for --port: give an input port from 1 to 16"},
      {{"--port", "", "p.nc"}, "invalid value \"\" for --port: give an input port from 1 to 16"},
      {{"--contact", "NO", "p.nc"},
       "invalid value \"NO\" for --contact: give no (normally open, M3) or nc (normally "
       "closed, M4)"},
      {{"--start", "12 ", "p.nc"},
       "invalid value \"12 \" for --start: give a whole number from -2147483648 to 2147483647, "
       "decimal or hexadecimal after $, x or 0x"},
      {{"--start", "abc", "p.nc"},
       "invalid value \"abc\" for --start: give a whole number from -2147483648 to 2147483647, "
       "decimal or hexadecimal after $, x or 0x"},
      {{"--dwell", "2147483648", "p.nc"},
       "invalid value \"2147483648\" for --dwell: give a whole number from -2147483648 to "
       "2147483647, decimal or hexadecimal after $, x or 0x"},
      {{"--dwell", "$100000000", "p.nc"},
       "invalid value \"$100000000\" for --dwell: give a whole number from -2147483648 to "
       "2147483647, decimal or hexadecimal after $, x or 0x"},
      {{"--dwell=", "p.nc"},
       "invalid value \"\" for --dwell: give a whole number from -2147483648 to 2147483647, "
       "decimal or hexadecimal after $, x or 0x"},
      {{"--code-page", "gbk", "p.nc"},
       "invalid value \"gbk\" for --code-page: give auto, 936, utf8 or single"},
      {{"--progress=yes", "p.nc"},
       "invalid value \"yes\" for --progress: give auto, none or filter"},
      {{"--read-chunk", "7", "p.nc"}, "unknown option \"--read-chunk\""},
      {{"--in-place", "--suffix", "_s", "p.nc"}, "--in-place and --suffix cannot be used together"},
      {{"--in-place", "-o", "x.nc", "p.nc"},
       "-o cannot be used with --in-place, --suffix or --output-dir"},
      {{"--output-dir", "d", "-o", "x.nc", "p.nc"},
       "-o cannot be used with --in-place, --suffix or --output-dir"},
      {{"--output-dir", "d", "--in-place", "p.nc"},
       "--in-place and --output-dir cannot be used together"},
      {{"--output-dir=", "p.nc"}, "invalid value \"\" for --output-dir: give the name of a folder"},
      {{"--output-dir", "d", "-"},
       "standard input (-) cannot be used with --in-place, --suffix or --output-dir"},
      {{"--output-dir", "d"}, "no input file; give a file name, or - for standard input"},
      {{"--suffix", "", "p.nc"},
       "invalid value \"\" for --suffix: give a non-empty text without \"/\""},
      {{"--suffix", "a/b", "p.nc"},
       "invalid value \"a/b\" for --suffix: give a non-empty text without \"/\""},
      {{"--in-place", "-"},
       "standard input (-) cannot be used with --in-place, --suffix or --output-dir"},
      {{"--suffix", "_s", "a.nc", "-"},
       "standard input (-) cannot be used with --in-place, --suffix or --output-dir"},
      {{"--remove-steps", "--replace-steps", "p.nc"},
       "--remove-steps and --replace-steps cannot be used together"},
      {{"--remove-steps", "--port", "3", "p.nc"},
       "--port, --contact and --dwell cannot be used with --remove-steps, which writes no step "
       "blocks; use --replace-steps"},
      {{"--dwell=0", "--remove-steps", "p.nc"},
       "--port, --contact and --dwell cannot be used with --remove-steps, which writes no step "
       "blocks; use --replace-steps"},
      {{"--replace-steps=yes", "p.nc"}, "option --replace-steps takes no value"},
      {{"--remove-steps", "--start", "x", "p.nc"},
       "invalid value \"x\" for --start: give a whole number from -2147483648 to 2147483647, "
       "decimal or hexadecimal after $, x or 0x"},
      // The first mistake is the one reported.
      {{"--bogus", "--port", "99"}, "unknown option \"--bogus\""},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    // EXPECT lets the loop go on, so one run shows each row that fails.
    EXPECT_EQ(line.action, Action::kUsageError) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(SuffixedName, GoesBeforeTheExtensionOfTheLastComponent) {
  struct Case {
    // The extension starts at the last dot of the last component: "a.b.nc" becomes "a.b_s.nc". A
    // dot that begins the name starts no extension, so ".nc" becomes ".nc_s". Bytes beyond ASCII
    // pass through unchanged.
    const char* file;
    const char* name;
  } const cases[] = {
      {"part.nc", "part_s.nc"}, {"dir/part.Tap", "dir/part_s.Tap"},         {"a.b.nc", "a.b_s.nc"},
      {"part", "part_s"},       {"dir.v2/part", "dir.v2/part_s"},           {".nc", ".nc_s"},
      {"dir/.nc", "dir/.nc_s"}, {"/abs/\xD6\xD0.nc", "/abs/\xD6\xD0_s.nc"},
  };
  for (const auto& c : cases) EXPECT_EQ(SuffixedName(c.file, "_s"), c.name) << c.file;
}

#ifdef _WIN32
// On Windows a backslash separates folders too: --output-dir and --suffix
// take the last component after either.
TEST(SuffixedName, WindowsFoldersEndAtEitherSeparator) {
  // The dot belongs to the folder "cnc.v2"; were the backslash not taken as a separator, the
  // suffix would land inside the folder name.
  EXPECT_EQ(SuffixedName("C:\\cnc.v2\\part", "_s"), "C:\\cnc.v2\\part_s");
  EXPECT_EQ(SuffixedName("C:\\cnc\\part.nc", "_s"), "C:\\cnc\\part_s.nc");
  // With both separators in one path, the later one decides where the last component starts.
  EXPECT_EQ(BaseName("C:\\cnc/a\\part.nc"), "part.nc");
  // Filled by hand, as PlanJobs works on the options alone and needs no parsed command line.
  Options options;
  options.inputs = {"C:\\cnc\\a\\x.Tap"};
  options.output_mode = OutputMode::kFolder;
  options.output_dir = "D:\\out";
  // The folder is joined with "/" even when its own name uses backslashes. at(0) throws if no job
  // was planned, where [0] would be undefined.
  EXPECT_EQ(PlanJobs(options).at(0).output, "D:\\out/x.Tap");
}
#endif

// The option table is what the parser takes and what the help and the
// completion name: every value of an option with a fixed set is taken, a
// value outside it is refused, and the help names every option.
TEST(OptionTable, ValuesAreTakenAndOptionsAreInTheHelp) {
  const std::string help = HelpText();
  for (const OptionForm& option : OptionTable()) {
    const std::string name = "--" + std::string(option.long_name);
    // The character after the name matters: "--output" also begins "--output-dir", so a search for
    // the bare name would be satisfied by the longer option.
    const bool named =
        help.find(name + " ") != std::string::npos || help.find(name + "\n") != std::string::npos;
    EXPECT_TRUE(named) << name;
    // Options of other kinds have only their name checked; the words of these three are also given
    // to the parser.
    if (option.value != ValueKind::kChoice && option.value != ValueKind::kNumber &&
        option.value != ValueKind::kList) {
      continue;
    }
    for (const std::string_view word : option.words) {
      // A word that ends in ':' takes a number.
      const std::string arg = name + "=" + std::string(word) + (word.ends_with(':') ? "2" : "");
      // Each word is tried as the option's only value, with one input and nothing else, so a word
      // in the table has to be valid by itself. For a word such as "nmultiple:" the argument
      // becomes "--only=nmultiple:2".
      const CommandLine line = Parse({arg, "p.nc"});
      EXPECT_EQ(line.action, Action::kConvert) << arg << ": " << Describe(line);
    }
    if (option.value == ValueKind::kChoice || option.value == ValueKind::kList) {
      // "other" serves as the value outside the set, so it cannot become a word of a choice or
      // list option without changing this check. Number options are left out of it.
      const std::string arg = name + "=other";
      EXPECT_EQ(Parse({arg, "p.nc"}).action, Action::kUsageError) << arg;
    }
  }
}

}  // namespace
}  // namespace kvt7::cli
