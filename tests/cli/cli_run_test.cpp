// The real program, run end to end: its output against what the window
// writes, and its failures.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/convert_file.h"
#include "cli/progress.h"
#include "cli/run_jobs.h"
#include "core/convert/single_step.h"
#include "core/convert/step_blocks.h"
#include "core/document/working_text.h"
#include "core/files/errors.h"
#include "core/text/encoding_detect.h"
#include "testing/cli_in_process.h"
#include "testing/cli_process.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

namespace kvt7 {
namespace {

using std::string_literals::operator""s;
using testing::CliInput;
using testing::CliResult;
using testing::Escaped;
using testing::Failure;
using testing::InProcess;
using testing::ReadFile;
using testing::RunCli;
using testing::RunInProcess;
using testing::SystemText;
using testing::TempDir;
using testing::WriteFile;

// What the window writes after opening `file`, processing it with
// `settings` and exporting it: load, convert, replace the text with the
// result, save. Without a code page the load takes it from the file.
std::string WindowExport(const std::string& file, const TStepSettings& settings,
                         std::optional<CodePage> cp, const TempDir& dir) {
  WorkingText text(cp.value_or(CodePage::kGbk936));
  if (cp) {
    kvt7::testing::LoadFromFile(text, file);
  } else {
    kvt7::testing::LoadFromFileDetectingCodePage(text, file);
  }
  text.ReplaceText(ConvertToSingleStep(text, settings));
  const std::string saved = dir.File("window-export");
  kvt7::testing::SaveToFile(text, saved);
  return ReadFile(saved);
}

// One set of settings, on the command line and as the window holds them.
struct Setting {
  std::vector<std::string> args;
  TStepSettings window;
};

// The settings as the window holds them.
const auto Window = testing::StepSettings;

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings{
      {{}, Window(0, 0, "1", "500")},
      {{"--port", "16", "--contact", "nc", "--start", "3", "--dwell", "$3E8"},
       Window(15, 1, "3", "1000")},
      {{"--port=9", "--start= -4", "--dwell=-0x10"}, Window(8, 0, "-4", "-16")},
      {{"--start", "99"}, Window(0, 0, "99", "500")},  // beyond the last line
  };
  return settings;
}

std::string CodePageOption(CodePage cp) {
  switch (cp) {
    case CodePage::kGbk936:
      return "--code-page=936";
    case CodePage::kSingleByte:
      return "--code-page=single";
    case CodePage::kUtf8:
      return "--code-page=utf8";
  }
  return {};
}

std::vector<std::string> Args(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// One FILTER_PROGRESS=N line per percent reached, rising, the last one 100.
void ExpectFilterLines(const std::string& err) {
  int last = -1;
  int lines = 0;
  std::size_t from = 0;
  while (from < err.size()) {
    const std::size_t end = err.find('\n', from);
    ASSERT_NE(end, std::string::npos);
    const std::string line = err.substr(from, end - from);
    ASSERT_EQ(line.rfind("FILTER_PROGRESS=", 0), 0u) << line;
    const int percent = std::stoi(line.substr(16));
    EXPECT_GT(percent, last);
    last = percent;
    ++lines;
    from = end + 1;
  }
  EXPECT_EQ(last, 100);
  EXPECT_GE(lines, 20);
}

class CliRun : public ::testing::Test {
 protected:
  // Each program as it is, and as a shop would have it: CR LF, a Chinese
  // comment after every tenth LF.
  void ExpectWindowBytesForPrograms(const std::vector<std::string>& files) {
    for (const std::string& program : files) {
      ExpectWindowBytes(program, Settings()[0], CodePage::kGbk936, {0}, program + ": ");
      ExpectWindowBytes(program, Settings()[1], CodePage::kGbk936, {4093}, program + ": ");
      const std::string original = ReadFile(program);
      std::string variant;
      int line = 0;
      for (const char c : original) {
        if (c != '\n') {
          variant += c;
          continue;
        }
        variant += "\r\n";
        if (++line % 10 == 0) variant += "(\xB5\xDA\xCA\xAE\xD0\xD0 \xD6\xD0\xCE\xC4)\r\n";
      }
      const std::string file = dir_.File("variant.nc");
      WriteFile(file, variant);
      ExpectWindowBytes(file, Settings()[2], CodePage::kGbk936, {1021}, program + " (variant): ");
      ExpectWindowBytes(file, Settings()[2], std::nullopt, {1021}, program + " (variant, auto): ");

      // And with its comments in UTF-8, as newer CAM software writes them.
      const std::string gbk_comment = "(\xB5\xDA\xCA\xAE\xD0\xD0 \xD6\xD0\xCE\xC4)";
      const std::string utf8_comment =
          "(\xE7\xAC\xAC\xE5\x8D\x81\xE8\xA1\x8C \xE4\xB8\xAD\xE6\x96\x87)";
      std::string utf8_variant;
      for (std::size_t at = 0, next; at < variant.size(); at = next + gbk_comment.size()) {
        next = variant.find(gbk_comment, at);
        if (next == std::string::npos) {
          utf8_variant.append(variant, at);
          break;
        }
        utf8_variant.append(variant, at, next - at);
        utf8_variant += utf8_comment;
      }
      if (utf8_variant == variant) continue;  // no comment was added: nothing in UTF-8
      WriteFile(file, utf8_variant);
      ExpectWindowBytes(file, Settings()[2], std::nullopt, {1021}, program + " (UTF-8 variant): ");
      ExpectWindowBytes(file, Settings()[1], CodePage::kUtf8, {0}, program + " (UTF-8 variant): ");
    }
  }

  // Converts `file` with the program's code in this process, reading
  // `chunks` bytes at a time (0: the program's default), and expects the
  // window's bytes, both through -o and on standard output.
  // Without a code page the program is given none, so it takes it from the
  // input, as the window does.
  void ExpectWindowBytes(const std::string& file, const Setting& setting,
                         std::optional<CodePage> cp, const std::vector<std::size_t>& chunks,
                         const std::string& label) {
    const std::string expected = WindowExport(file, setting.window, cp, dir_);
    const std::string out = dir_.File("out.nc");
    for (const std::size_t chunk : chunks) {
      std::vector<std::string> args = setting.args;
      if (cp) args.push_back(CodePageOption(*cp));
      const std::string at = label + "chunk " + std::to_string(chunk) + ": ";
      std::filesystem::remove(out);
      const InProcess to_file =
          RunInProcess(Args(args, {file, "-o", out}), {}, {.chunk_size = chunk});
      ASSERT_EQ(to_file.error, "") << at;
      ASSERT_EQ(to_file.out, "") << at;
      ASSERT_EQ(Escaped(ReadFile(out)), Escaped(expected)) << at;
      const InProcess to_stdout = RunInProcess(Args(args, {file}), {}, {.chunk_size = chunk});
      ASSERT_EQ(to_stdout.error, "") << at;
      ASSERT_EQ(Escaped(to_stdout.out), Escaped(expected)) << at;
    }
  }

  // Every chunk size up to one byte more than `file`'s: every byte ends a
  // chunk somewhere.
  static std::vector<std::size_t> EveryChunk(const std::string& file) {
    std::vector<std::size_t> chunks(ReadFile(file).size() + 1);
    std::iota(chunks.begin(), chunks.end(), std::size_t{1});
    return chunks;
  }

  // The names in the test folder, to see that nothing is left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
};

TEST_F(CliRun, WritesWhatTheWindowWritesAtEveryChunkBoundary) {
  const std::string inputs[] = {
      "",
      "\r\n",
      "M30",                                            // no final break
      "G00 X0 Y0\r\nG01 X10 F100\r\nM30",               // the worked example
      "A\r\nB\r\n",                                     // CR LF
      "A\nB\n",                                         // lone LF
      "A\rB\r",                                         // lone CR
      "A\r\r\nB\n\rC",                                  // CR CR LF and LF CR
      "A\r\nB\nC\rD\r\n\r\n\tE \r\n",                   // mixed, blank line, tab and blanks
      "(\xD6\xD0\xCE\xC4)\r\nG0\n(\xB5\xB6)\rM30\r\n",  // GBK comments
      "\xB5\r\n\xB5\nX\xB5\rY\xB5\r\n",                 // lead bytes before CR, LF and CR LF
      "G0\r\n\xB5",                                     // a lead byte ends the input
      "\x80\xFF\x81\x81\r\n\xFE",                       // bytes that are no lead bytes, a pair
  };
  int round = 0;
  for (const std::string& input : inputs) {
    const std::string file = dir_.File("in.nc");
    WriteFile(file, input);
    for (const CodePage cp : {CodePage::kGbk936, CodePage::kSingleByte}) {
      const Setting& setting = Settings()[static_cast<std::size_t>(round++) % Settings().size()];
      ExpectWindowBytes(file, setting, cp, EveryChunk(file), Escaped(input) + " ");
    }
  }
}

// The code page taken from the input (the default), and UTF-8 given, on
// inputs whose code page the rule decides at different places: chunks of
// every size put the decision in every chunk, after an ASCII beginning that
// is converted before the decision; standard input is held until it.
TEST_F(CliRun, CodePageFromTheInputAsTheWindowTakesIt) {
  const std::string zhu = "\xE6\xB3\xA8";  // 注 in UTF-8
  const std::string ascii(40, 'G');
  const std::string inputs[] = {
      "G00 X0\r\n; " + zhu + "\r\nM30",                           // the damaged example
      "; " + zhu + "\r\n; " + zhu + "\n; " + zhu + "\r; " + zhu,  // before every break
      "\xEF\xBB\xBFG0\n(\xB5\xB6)\r",                             // byte-order mark before GBK
      "\xEF\xBB",                                                 // a byte-order mark cut short
      "(\xB5\xB6)\r\nG0\n\xB5",                                   // GBK
      "; " + zhu + "\n(\xB5\xB6)\n",                              // UTF-8, then GBK
      "G0 (\xD7\xA2)\r\n",                                        // GBK that is also UTF-8
      ascii + "\r\n; " + zhu + "\r\n" + ascii + "\n",  // decided after a long ASCII beginning
      ascii + "\r\n; " + zhu + "\r\n" + ascii + "\xB5\n",
      ascii + "\r\n" + ascii + "\r",  // ASCII only
      ascii + "\r\n; \xE6\xB3",       // UTF-8 cut short at the end
  };
  const std::string file = dir_.File("in.nc");
  int round = 0;
  for (const std::string& input : inputs) {
    WriteFile(file, input);
    for (const std::optional<CodePage> cp :
         {std::optional<CodePage>(), std::optional(CodePage::kUtf8)}) {
      const Setting& setting = Settings()[static_cast<std::size_t>(round++) % Settings().size()];
      ExpectWindowBytes(file, setting, cp, EveryChunk(file), Escaped(input) + " ");
    }
    // Standard input, which cannot be read twice, is held until the decision.
    const std::string expected = WindowExport(file, TStepSettings{}, std::nullopt, dir_);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{41}}) {
      const InProcess piped = RunInProcess({"-"}, input, {.chunk_size = chunk});
      EXPECT_EQ(piped.error, "");
      EXPECT_EQ(Escaped(piped.out), Escaped(expected))
          << Escaped(input) << " piped, chunk " << chunk;
    }
  }
}

// The program itself, as a process, on a few of the cases above: an input
// whose code page is decided late, read from a file through -o and to
// standard output and from a pipe, under each setting, writes what its code
// writes in this process, there with small chunks and with the default. The
// sweeps above run the same code in this process.
TEST_F(CliRun, TheProgramWritesWhatItsCodeWritesInProcess) {
  const std::string zhu = "\xE6\xB3\xA8";  // 注 in UTF-8
  const std::string input = std::string(40, 'G') + "\r\n; " + zhu + "\r\n(\xB5\xB6)\rM30";
  const std::string file = dir_.File("in.nc");
  WriteFile(file, input);
  struct Case {
    const Setting& setting;
    std::optional<CodePage> cp;
    std::size_t chunk;  // of the run in this process; 0: the default
  } const cases[] = {
      {Settings()[0], std::nullopt, 0},
      {Settings()[1], std::nullopt, 3},
      {Settings()[2], CodePage::kGbk936, 41},
      {Settings()[3], CodePage::kUtf8, 1},
  };
  for (const Case& c : cases) {
    const std::string expected = WindowExport(file, c.setting.window, c.cp, dir_);
    std::vector<std::string> args = c.setting.args;
    if (c.cp) args.push_back(CodePageOption(*c.cp));
    SCOPED_TRACE(::testing::PrintToString(args) + ", chunk " + std::to_string(c.chunk));
    const std::string out = dir_.File("out.nc");
    std::filesystem::remove(out);
    const CliResult to_file = RunCli(Args(args, {file, "-o", out}));
    EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(to_file.err, "");
    EXPECT_EQ(Escaped(ReadFile(out)), Escaped(expected));
    std::filesystem::remove(out);
    const InProcess loop_to_file =
        RunInProcess(Args(args, {file, "-o", out}), {}, {.chunk_size = c.chunk});
    EXPECT_EQ(loop_to_file.error, "");
    EXPECT_EQ(Escaped(ReadFile(out)), Escaped(expected));
    const CliResult to_stdout = RunCli(Args(args, {file}));
    EXPECT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.err, "");
    EXPECT_EQ(Escaped(to_stdout.out), Escaped(expected));
    const InProcess loop_to_stdout = RunInProcess(Args(args, {file}), {}, {.chunk_size = c.chunk});
    EXPECT_EQ(loop_to_stdout.error, "");
    EXPECT_EQ(Escaped(loop_to_stdout.out), Escaped(expected));
    CliInput through_pipe;
    through_pipe.pipe = input;
    const CliResult piped = RunCli(Args(args, {"-"}), through_pipe);
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(Escaped(piped.out), Escaped(expected));
    const InProcess loop_piped = RunInProcess(Args(args, {"-"}), input, {.chunk_size = c.chunk});
    EXPECT_EQ(loop_piped.error, "");
    EXPECT_EQ(Escaped(loop_piped.out), Escaped(expected));
  }
}

// The job loop called in this process does what the program does: the same
// exit status, standard output, standard error and files, for each kind of
// run (help and version, a usage error, a refused run, a failure among
// several files, a removal that reports the start line it found, files
// replaced in place, standard input to standard output).
TEST_F(CliRun, TheJobLoopInThisProcessRunsAsTheProgram) {
  const std::string converted = "G0\r\nM301\r\nG04P500\r\nG1\r\nM301\r\nG04P500\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@x" is the file x in the test folder
    std::string standard_input;     // through a pipe
    int status;                     // the program's exit status
    bool complains;                 // it writes to standard error
  } const cases[] = {
      {"version", {"--version"}, "", 0, false},
      {"usage_error", {"--port", "17", "@b.nc"}, "", 2, true},
      {"refused_clash", {"@b.nc", "-o", "@b.nc"}, "", 1, true},
      {"one_of_several_missing",
       {"--suffix", "_step", "@missing.nc", "@b.nc", "@c.nc"},
       "",
       1,
       true},
      {"removal_reports_its_start", {"--remove-steps", "-"}, converted, 0, true},
      {"in_place", {"--in-place", "--port", "3", "@b.nc", "@c.nc"}, "", 0, false},
      {"pipe_to_standard_output", {"--dwell", "$10", "-"}, "G0\nG1\r", 0, false},
  };
  // The files of the test folder with their bytes.
  const auto files = [this] {
    std::vector<std::pair<std::string, std::string>> held;
    for (const std::string& name : Entries()) held.emplace_back(name, ReadFile(dir_.File(name)));
    return held;
  };
  const auto prepare = [this] {
    for (const std::string& name : Entries()) std::filesystem::remove(dir_.File(name));
    WriteFile(dir_.File("b.nc"), "G0\nG1\n");
    WriteFile(dir_.File("c.nc"), "(\xD6\xD0)\rM30");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      args.push_back(arg.starts_with('@') ? dir_.File(arg.substr(1)) : arg);
    }
    prepare();
    CliInput through_pipe;
    through_pipe.pipe = c.standard_input;
    const CliResult program = RunCli(args, through_pipe);
    ASSERT_EQ(program.exit_code, c.status) << program.err;
    ASSERT_EQ(program.err.empty(), !c.complains) << program.err;
    const auto program_files = files();
    prepare();
    const InProcess loop = RunInProcess(args, c.standard_input);
    EXPECT_EQ(loop.exit_code, program.exit_code);
    EXPECT_EQ(Escaped(loop.out), Escaped(program.out));
    EXPECT_EQ(loop.error, program.err);
    EXPECT_EQ(files(), program_files);
  }
}

// A NUL byte in standard input held for the decision is refused at once, at
// its offset in the whole input.
TEST_F(CliRun, NulByteInHeldStandardInput) {
  const InProcess piped = RunInProcess({"-"}, "G0\r\n; \xE6\xB3\xA8\r\nG1\0"s, {.chunk_size = 4});
  EXPECT_EQ(piped.exit_code, 1);
  EXPECT_EQ(piped.out, "");
  EXPECT_NE(piped.error.find("standard input"), std::string::npos) << piped.error;
  EXPECT_NE(piped.error.find("NUL byte at offset 13 "), std::string::npos) << piped.error;
}

TEST_F(CliRun, PairsOnTheBoundaryOfLargeChunks) {
  // With chunks of 4096 bytes the byte at 4095 ends the first one; the
  // output buffer of the same size fills in the middle of lines.
  const std::size_t chunk = 4096;
  const std::string line(60, 'X');
  struct Case {
    const char* name;
    std::string around;  // its first byte lands at 4095
  } const cases[] = {
      {"CR LF", "\r\nG1"},
      {"CR CR LF", "\r\r\nG1"},
      {"lead byte before LF", "\xB5\nG1"},
      {"lead byte before CR LF", "\xB5\r\nG1"},
      {"lead and trail byte", "\xD6\xD0\r\n"},
      {"long line over the boundary", std::string(9000, 'Y') + "\r\n"},
      {"utf-8 character", "\xE6\xB3\xA8\r\n"},
      {"utf-8 character before a lone CR", "\xE6\xB3\xA8\rG1"},
  };
  const std::string file = dir_.File("in.nc");
  for (const auto& c : cases) {
    std::string input;
    while (input.size() + line.size() + 2 <= chunk - 1) input += line + "\r\n";
    input += std::string(chunk - 1 - input.size(), 'Z');
    ASSERT_EQ(input.size(), chunk - 1);
    input += c.around + "M30\r\n";
    WriteFile(file, input);
    for (const std::optional<CodePage> cp :
         {std::optional(CodePage::kGbk936), std::optional(CodePage::kSingleByte),
          std::optional(CodePage::kUtf8), std::optional<CodePage>()}) {
      ExpectWindowBytes(file, Settings()[1], cp, {chunk}, std::string(c.name) + ": ");
    }
  }
}

TEST_F(CliRun, OwnPartProgramsAsTheyAreAndWithGbkComments) {
  const std::vector<std::string> files = testing::OwnPartPrograms();
  ASSERT_GE(files.size(), 4u) << "part programs missing in " << KVT7_TEST_DATA_DIR;
  ExpectWindowBytesForPrograms(files);
}

TEST_F(CliRun, RealSamplesAsTheyAreAndWithGbkComments) {
  KVT7_REQUIRE_SAMPLES(files);
  ExpectWindowBytesForPrograms(files);
}

TEST_F(CliRun, StandardInputToStandardOutput) {
  std::string input;
  for (int i = 0; i < 20000; ++i) {
    input += "G1 X" + std::to_string(i) + (i % 7 == 0 ? " (\xD6\xD0)\n" : "\r\n");
  }
  input += "M30";
  const std::string file = dir_.File("in.nc");
  WriteFile(file, input);
  const std::string expected = WindowExport(file, Settings()[1].window, CodePage::kGbk936, dir_);
  CliInput through_pipe;
  through_pipe.pipe = input;
  const CliResult piped = RunCli(Args(Settings()[1].args, {"-"}), through_pipe);
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_TRUE(piped.out == expected) << "output differs, " << piped.out.size() << " bytes";
  CliInput from_file;
  from_file.file = file;
  const CliResult redirected = RunCli(Args(Settings()[1].args, {"-", "-o", "-"}), from_file);
  EXPECT_EQ(redirected.exit_code, 0) << redirected.err;
  EXPECT_TRUE(redirected.out == expected) << "output differs, " << redirected.out.size();
  // Without a file name, standard input is read as a filter reads it.
  const CliResult unnamed = RunCli(Settings()[1].args, through_pipe);
  EXPECT_EQ(unnamed.exit_code, 0) << unnamed.err;
  EXPECT_TRUE(unnamed.out == expected) << "output differs, " << unnamed.out.size();
  const CliResult unnamed_to_file = RunCli({"-o", dir_.File("out.nc")}, from_file);
  EXPECT_EQ(unnamed_to_file.exit_code, 0) << unnamed_to_file.err;
  EXPECT_TRUE(ReadFile(dir_.File("out.nc")) ==
              WindowExport(file, Settings()[0].window, CodePage::kGbk936, dir_));
}

TEST_F(CliRun, HelpVersionAndUsageErrors) {
  const CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: kvt7step-cli"), std::string::npos);
  const CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "kvt7step-cli 1.0.0\n");

  WriteFile(dir_.File("in.nc"), "G0\n");
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  } const cases[] = {
      {{}, "kvt7step-cli: no input file; give a file name, or - for standard input"},
      {{"--port", "0", dir_.File("in.nc"), "-o", dir_.File("out.nc")},
       "kvt7step-cli: invalid value \"0\" for --port: give an input port from 1 to 16"},
      {{"--dwell", "1.5", dir_.File("in.nc"), "-o", dir_.File("out.nc")},
       "kvt7step-cli: invalid value \"1.5\" for --dwell: give a whole number from -2147483648 "
       "to 2147483647, decimal or hexadecimal after $, x or 0x"},
      {{"--frobnicate", dir_.File("in.nc")}, "kvt7step-cli: unknown option \"--frobnicate\""},
      // An empty name is no file (and not the current folder).
      {{""},
       "kvt7step-cli: an empty file name names no file; give a file name, or - for standard "
       "input"},
      {{"--suffix", "_s", dir_.File("in.nc"), ""},
       "kvt7step-cli: an empty file name names no file; give a file name, or - for standard "
       "input"},
      {{dir_.File("in.nc"), "-o", ""},
       "kvt7step-cli: invalid value \"\" for -o: give a file name, or - for standard output"},
  };
  // On a terminal, a missing file name is a mistake rather than a wait for typing.
  CliInput terminal;
  terminal.terminal = true;
  for (const auto& c : cases) {
#ifdef _WIN32
    // The tests' launcher on Windows gives the program no terminal.
    if (c.args.empty()) continue;
#endif
    const CliResult result = RunCli(c.args, terminal);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.first_line + "\nTry 'kvt7step-cli --help' for more information.\n");
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"in.nc"});  // no output was created
}

// An output that is an input, or two outputs or two inputs that are one file:
// the run is refused before anything is written, with a message that names
// both, whatever the path, link or redirection that leads to the file. Into
// standard output that is the input, a program that wrote would read its own
// output back without end: the file size limit stops such a program.
TEST_F(CliRun, RefusesAnOutputThatIsAnInputAndTwoNamesOfOneFile) {
  std::string program;
  while (program.size() < 20000) program += "G1 X" + std::to_string(program.size()) + "\n";
  using Open = CliInput::Open;
  struct Case {
    std::string shell;  // the command as a shell would give it
    std::vector<std::string> args;
    std::optional<std::string> stdin_file;
    std::string stdout_file;  // empty: standard output is kept
    Open stdout_open;
    std::vector<std::string> messages;
  };
  // The files of each case, made afresh in `d`, and the cases.
  const auto cases_in = [&](const TempDir& d) {
    const std::string f = d.File("f.nc");
    const std::string link = d.File("link.nc");  // a hard link to f.nc
    const std::string p = d.File("p.Tap");
    const std::string p_s = d.File("p_s.Tap");
    const std::string out = d.File("out");
    for (const char* folder : {"a", "b", "out"})
      std::filesystem::create_directories(d.File(folder));
    WriteFile(f, program);
    std::filesystem::create_hard_link(f, link);
    WriteFile(p, "G0\n");
    WriteFile(p_s, "G1\n");
    WriteFile(d.File("a/x.Tap"), "G2\n");
    WriteFile(d.File("b/x.Tap"), "G3\n");
    WriteFile(d.File("a/x.nc"), "G4\n");
    WriteFile(d.File("b/y.nc"), "G5\n");
    WriteFile(out + "/x.nc", "old\n");
    std::filesystem::create_hard_link(out + "/x.nc", out + "/y.nc");
    const std::string same_as_f =
        "refusing to write standard output: it is the same file as the "
        "input \"" +
        f + "\"";
    const std::string same_as_stdin =
        "refusing to write standard output: it is the same file as standard input";
    const std::string in_place = "; use --in-place to replace it by its conversion";
    return std::vector<Case>{
        {"f >> f", {f}, std::nullopt, f, Open::kAppend, {same_as_f}},
        {"< f >> f", {}, f, f, Open::kAppend, {same_as_stdin}},
        {"- -o - < link >> f", {"-", "-o", "-"}, link, f, Open::kAppend, {same_as_stdin}},
        {"f 1<> f", {f}, std::nullopt, f, Open::kReadWrite, {same_as_f}},
        {"f -o f",
         {f, "-o", f},
         std::nullopt,
         "",
         Open::kTruncate,
         {"refusing to write \"" + f + "\": it is the same file as the input \"" + f + "\"" +
          in_place}},
        {"f -o link",
         {f, "-o", link},
         std::nullopt,
         "",
         Open::kTruncate,
         {"refusing to write \"" + link + "\": it is the same file as the input \"" + f + "\"" +
          in_place}},
        {"- -o f < link",
         {"-", "-o", f},
         link,
         "",
         Open::kTruncate,
         {"refusing to write \"" + f + "\": it is the same file as standard input"}},
        {"--in-place f f",
         {"--in-place", f, f},
         std::nullopt,
         "",
         Open::kTruncate,
         {"refusing to convert \"" + f + "\" and \"" + f + "\": they are the same file"}},
        {"--in-place f p.Tap link",
         {"--in-place", f, p, link},
         std::nullopt,
         "",
         Open::kTruncate,
         {"refusing to convert \"" + f + "\" and \"" + link + "\": they are the same file"}},
        {"--suffix _s f a/../f (overlapping globs)",
         {"--suffix", "_s", f, d.File("a/../f.nc")},
         std::nullopt,
         "",
         Open::kTruncate,
         {"refusing to convert \"" + f + "\" and \"" + d.File("a/../f.nc") +
          "\": they are the same file"}},
        {"--suffix _s p.Tap p_s.Tap",
         {"--suffix", "_s", p, p_s},
         std::nullopt,
         "",
         Open::kTruncate,
         {"refusing to write \"" + p_s + "\", the conversion of \"" + p +
          "\": it is the same file as the input \"" + p_s + "\""}},
        {"--output-dir out a/x.Tap b/x.Tap",
         {"--output-dir", out, d.File("a/x.Tap"), d.File("b/x.Tap")},
         std::nullopt,
         "",
         Open::kTruncate,
         {"refusing to write \"" + out + "/x.Tap\" twice, as the conversion of \"" +
          d.File("a/x.Tap") + "\" and of \"" + d.File("b/x.Tap") + "\""}},
        {"--output-dir out a/x.nc b/y.nc, out/y.nc a hard link to out/x.nc",
         {"--output-dir", out, d.File("a/x.nc"), d.File("b/y.nc")},
         std::nullopt,
         "",
         Open::kTruncate,
         {"refusing to write \"" + out + "/x.nc\" and \"" + out + "/y.nc\", the conversions of \"" +
          d.File("a/x.nc") + "\" and \"" + d.File("b/y.nc") + "\": they are the same file"}},
    };
  };
  const auto snapshot = [](const TempDir& d) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(d.path())) {
      if (e.is_regular_file()) files.emplace_back(e.path().string(), ReadFile(e.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const std::size_t count = cases_in(TempDir()).size();
  for (std::size_t i = 0; i < count; ++i) {
    const TempDir d;
    const Case c = cases_in(d)[i];
    SCOPED_TRACE(c.shell);
    const auto before = snapshot(d);
    CliInput how;
    how.file = c.stdin_file;
    how.stdout_file = c.stdout_file;
    how.stdout_open = c.stdout_open;
    how.file_size_limit = 1 << 20;
    const CliResult result = RunCli(c.args, how);
    EXPECT_EQ(result.signal, 0) << "the program did not stop by itself";
    EXPECT_EQ(result.exit_code, 1);
    std::string expected;
    for (const std::string& message : c.messages) expected += "kvt7step-cli: " + message + "\n";
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(snapshot(d) == before) << "a file changed";
  }
  // One file converted in place is no clash.
  WriteFile(dir_.File("f.nc"), program);
  const CliResult in_place = RunCli({"--in-place", dir_.File("f.nc")});
  EXPECT_EQ(in_place.exit_code, 0) << in_place.err;
  EXPECT_NE(ReadFile(dir_.File("f.nc")), program);
}

TEST_F(CliRun, MissingInputFailsAndCreatesNoOutput) {
  WriteFile(dir_.File("b.nc"), "G0\n");
  const std::string missing = dir_.File("a.nc");
  const CliResult single = RunCli({missing, "-o", dir_.File("out.nc")});
  EXPECT_EQ(single.exit_code, 1);
  EXPECT_EQ(single.out, "");
  const std::string not_found = SystemText(Failure::kNoFile);
  EXPECT_EQ(single.err, "kvt7step-cli: Cannot open file \"" + missing + "\". " + not_found + "\n");
  const CliResult folder = RunCli({dir_.Name()});
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_EQ(folder.err, "kvt7step-cli: Cannot open file \"" + dir_.Name() + "\". " +
                            SystemText(Failure::kFolderOpened) + "\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"b.nc"});

  // Of several files, the others are still converted.
  const CliResult several = RunCli({"--suffix", "_step", missing, dir_.File("b.nc")});
  EXPECT_EQ(several.exit_code, 1);
  EXPECT_EQ(several.err, "kvt7step-cli: Cannot open file \"" + missing + "\". " + not_found + "\n");
  EXPECT_EQ(ReadFile(dir_.File("b_step.nc")), "G0\r\nM301\r\nG04P500\r\n");
}

TEST_F(CliRun, NulByteLateInTheFileLeavesNoOutput) {
  std::string input;
  while (input.size() < 900000) input += "G1 X1.5 Y2.25 (\xD6\xD0)\r\n";
  const std::size_t offset = input.size() - 3;
  input[offset] = '\0';
  const std::string file = dir_.File("in.nc");
  WriteFile(file, input);
  const std::string message = "kvt7step-cli: Cannot open file \"" + file +
                              "\". It holds a NUL byte at offset " + std::to_string(offset) +
                              " and is not a text file\n";

  // A new output file is not created, an existing one keeps its bytes.
  const CliResult fresh = RunCli({file, "-o", dir_.File("out.nc")});
  EXPECT_EQ(fresh.exit_code, 1);
  EXPECT_EQ(fresh.err, message);
  EXPECT_EQ(Entries(), std::vector<std::string>{"in.nc"});
  WriteFile(dir_.File("out.nc"), "old");
  const CliResult existing = RunCli({file, "-o", dir_.File("out.nc")});
  EXPECT_EQ(existing.exit_code, 1);
  EXPECT_EQ(existing.err, message);
  EXPECT_EQ(ReadFile(dir_.File("out.nc")), "old");
  const CliResult in_place = RunCli({"--in-place", file});
  EXPECT_EQ(in_place.exit_code, 1);
  EXPECT_EQ(in_place.err, message);
  EXPECT_TRUE(ReadFile(file) == input);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.nc", "out.nc"}));

  // The same from standard input.
  CliInput piped;
  piped.pipe = input;
  std::filesystem::remove(dir_.File("out.nc"));
  const CliResult from_pipe = RunCli({"-", "-o", dir_.File("out.nc")}, piped);
  EXPECT_EQ(from_pipe.exit_code, 1);
  EXPECT_EQ(from_pipe.err,
            "kvt7step-cli: Cannot read standard input. It holds a NUL byte at "
            "offset " +
                std::to_string(offset) + " and is not a text file\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"in.nc"});
}

TEST_F(CliRun, InPlaceAndSuffixConvertEachFile) {
  WriteFile(dir_.File("a.nc"), "G0\nM30\n");
  WriteFile(dir_.File("b.Tap"), "G1");
#ifndef _WIN32
  ::chmod(dir_.File("b.Tap").c_str(), 0640);
#endif
  const CliResult suffix =
      RunCli({"--start", "2", "--suffix", ".step", dir_.File("a.nc"), dir_.File("b.Tap")});
  EXPECT_EQ(suffix.exit_code, 0) << suffix.err;
  EXPECT_EQ(ReadFile(dir_.File("a.step.nc")), "G0\r\nM30\r\nM301\r\nG04P500\r\n");
  EXPECT_EQ(ReadFile(dir_.File("b.step.Tap")), "G1\r\n");
  EXPECT_EQ(ReadFile(dir_.File("a.nc")), "G0\nM30\n");

  const CliResult in_place = RunCli({"--in-place", dir_.File("a.nc"), dir_.File("b.Tap")});
  EXPECT_EQ(in_place.exit_code, 0) << in_place.err;
  EXPECT_EQ(ReadFile(dir_.File("a.nc")), "G0\r\nM301\r\nG04P500\r\nM30\r\nM301\r\nG04P500\r\n");
  EXPECT_EQ(ReadFile(dir_.File("b.Tap")), "G1\r\nM301\r\nG04P500\r\n");
#ifndef _WIN32
  struct stat info {};
  ::stat(dir_.File("b.Tap").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.nc", "a.step.nc", "b.Tap", "b.step.Tap"}));
}

// More files than the batch flushes at once (16 threads), in one run: every
// one is converted, under its own name, and nothing else is left.
TEST_F(CliRun, ManyFilesInOneRun) {
  std::vector<std::string> args{"--suffix", "_s"};
  std::vector<std::string> expected_names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "p" + std::to_string(i) + ".nc";
    WriteFile(dir_.File(name), "G1 X" + std::to_string(i) + "\nM30");
    args.push_back(dir_.File(name));
    expected_names.push_back(name);
    expected_names.push_back("p" + std::to_string(i) + "_s.nc");
  }
  const CliResult result = RunCli(args);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(ReadFile(dir_.File("p" + std::to_string(i) + "_s.nc")),
              "G1 X" + std::to_string(i) + "\r\nM301\r\nG04P500\r\nM30\r\nM301\r\nG04P500\r\n");
  }
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(Entries(), expected_names);
}

TEST_F(CliRun, OutputDirWritesEachFileUnderItsOwnName) {
  const std::string in = dir_.File("in");
  const std::string out = dir_.File("out");
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(out);
  WriteFile(in + "/a.nc", "G0\nM30\n");
  WriteFile(in + "/b.Tap", "G1");
  const CliResult plain =
      RunCli({"--start", "2", "--output-dir", out, in + "/a.nc", in + "/b.Tap"});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(ReadFile(out + "/a.nc"), "G0\r\nM30\r\nM301\r\nG04P500\r\n");
  EXPECT_EQ(ReadFile(out + "/b.Tap"), "G1\r\n");
  const CliResult suffixed = RunCli({"--output-dir=" + out + "/", "--suffix", "_s", in + "/b.Tap"});
  EXPECT_EQ(suffixed.exit_code, 0) << suffixed.err;
  EXPECT_EQ(ReadFile(out + "/b_s.Tap"), "G1\r\nM301\r\nG04P500\r\n");
  EXPECT_EQ(ReadFile(in + "/a.nc"), "G0\nM30\n");

  // The input's own folder, by whatever path, would replace the input: the
  // run is refused and nothing is written. With a suffix it is allowed.
  WriteFile(out + "/c.nc", "G2");
  const CliResult own = RunCli({"--output-dir", out + "/../in", out + "/c.nc", in + "/a.nc"});
  EXPECT_EQ(own.exit_code, 1);
  EXPECT_EQ(own.err, "kvt7step-cli: refusing to write \"" + out +
                         "/../in/a.nc\": it is the same file as the input \"" + in +
                         "/a.nc\"; add --suffix, or use --in-place to replace it by its "
                         "conversion\n");
  EXPECT_EQ(ReadFile(in + "/a.nc"), "G0\nM30\n");
  EXPECT_FALSE(std::filesystem::exists(in + "/c.nc"));
  const CliResult beside = RunCli({"--output-dir", in, "--suffix", "_s", in + "/a.nc"});
  EXPECT_EQ(beside.exit_code, 0) << beside.err;
  EXPECT_EQ(ReadFile(in + "/a_s.nc"), "G0\r\nM301\r\nG04P500\r\nM30\r\nM301\r\nG04P500\r\n");

  // A folder that does not exist fails like any output that cannot be created.
  const CliResult missing = RunCli({"--output-dir", dir_.File("none"), in + "/a.nc"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("Cannot create file"), std::string::npos) << missing.err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in", "out"}));
}

#ifndef _WIN32
// Linux only: permissions and the user nobody, devices.
TEST_F(CliRun, InPlaceInAReadOnlyFolderFailsAndKeepsTheOriginal) {
  // The file may be written, its folder takes no new file. Run as an
  // ordinary user, since root passes every permission check.
  const std::string folder = dir_.File("ro");
  const std::string file = folder + "/part.nc";
  std::filesystem::create_directory(folder);
  WriteFile(file, "G0\nM30\n");
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(file.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  CliInput as_user;
  as_user.as_ordinary_user = true;
  const CliResult result = RunCli({"--in-place", file}, as_user);
  ::chmod(folder.c_str(), 0755);
  if (result.exit_code == 126) GTEST_SKIP() << "cannot run the program as an ordinary user";
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "kvt7step-cli: Cannot create file \"" + file + "\". Permission denied\n");
  EXPECT_EQ(ReadFile(file), "G0\nM30\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(CliRun, FullDiskIsAFailure) {
  WriteFile(dir_.File("in.nc"), "G0\nM30\n");
  // The message names the file and the system's reason.
  const CliResult to_device = RunCli({dir_.File("in.nc"), "-o", "/dev/full"});
  EXPECT_EQ(to_device.exit_code, 1);
  EXPECT_EQ(to_device.err,
            "kvt7step-cli: Cannot write file \"/dev/full\". No space left on device\n");
  CliInput redirected;
  redirected.stdout_file = "/dev/full";
  const CliResult to_stdout = RunCli({dir_.File("in.nc")}, redirected);
  EXPECT_EQ(to_stdout.exit_code, 1);
  EXPECT_EQ(to_stdout.err, "kvt7step-cli: Cannot write standard output. No space left on device\n");
}

#endif

TEST_F(CliRun, FilterProgressOnStandardError) {
  std::string input;
  // Long enough for the program's reads to show more than 20 steps.
  while (input.size() < 24 * cli::kDefaultChunkSize) {
    input += "G1 X" + std::to_string(input.size()) + "\n";
  }
  WriteFile(dir_.File("in.nc"), input);
  // Asked for, or the controller's AXIS_PROGRESS_BAR=1 with --progress auto.
  struct Case {
    std::vector<std::string> args;
    const char* axis_progress_bar;  // nullptr: not set
    bool lines;
  } const cases[] = {
      {{"--progress=filter"}, nullptr, true}, {{}, "1", true},  {{"--progress", "auto"}, "1", true},
      {{"--progress=none"}, "1", false},      {{}, "0", false}, {{}, nullptr, false},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // The tests' launcher on Windows passes the program no environment of its own.
    if (c.axis_progress_bar != nullptr) continue;
#endif
    SCOPED_TRACE(std::string("AXIS_PROGRESS_BAR=") +
                 (c.axis_progress_bar ? c.axis_progress_bar : "(unset)") + ", " +
                 (c.args.empty() ? "no option" : c.args[0]));
    CliInput input_env;
    if (c.axis_progress_bar) input_env.environment = {{"AXIS_PROGRESS_BAR", c.axis_progress_bar}};
    const CliResult result = RunCli(Args(c.args, {dir_.File("in.nc")}), input_env);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.out ==
                WindowExport(dir_.File("in.nc"), TStepSettings{}, CodePage::kGbk936, dir_));
    if (c.lines) {
      ExpectFilterLines(result.err);
    } else {
      EXPECT_EQ(result.err, "");
    }
  }
}

// What the box holds after `bytes` are loaded in `cp` and its step blocks
// (from `start`, else the earliest) are removed; with `settings`, processed
// with them from the same line afterwards. Nothing when it holds no blocks.
std::optional<std::string> StepsInMemory(const std::string& bytes, CodePage cp,
                                         std::optional<std::int64_t> start,
                                         const std::optional<TStepSettings>& settings) {
  WorkingText text(cp);
  text.ReplaceText(bytes);
  const std::optional<StepBlocks> blocks =
      start ? FindStepBlocks(text, *start) : FindStepBlocks(text);
  if (!blocks) return std::nullopt;
  text.ReplaceText(RemoveStepBlocks(text, *blocks));
  if (settings) {
    TStepSettings from = *settings;
    from.StartLineText = std::to_string(blocks->start_line);
    text.ReplaceText(ConvertToSingleStep(text, from));
  }
  return std::string(text.Text());
}

// Processed programs, with lead bytes before breaks so that the code page
// decides the lines: the converter's removal and replacement, called in
// this process at many read sizes, against the text's own functions.
TEST_F(CliRun, StepsRemovedAndReplacedAtManyReadSizes) {
  const std::string program =
      "(\xD6\xD0\xCE\xC4)\r\nG0 X1\nX\xB5\r\nM301\r\nG04P500\rG1 Y2\r\n\r\nM30";
  const std::string utf8_program = "; \xE6\xB3\xA8\r\nG0 X1\nM30\r";
  const TStepSettings port3 = testing::StepSettings(2, 1, "1", "1000");
  struct Case {
    std::string input;
    std::optional<CodePage> cp;  // empty: taken from the input
    std::optional<std::int64_t> start;
  } const cases[] = {
      {"", CodePage::kGbk936, std::nullopt},  // empty: no blocks
      {program, CodePage::kGbk936, std::nullopt},
      {program, CodePage::kUtf8, std::nullopt},
      {program, std::nullopt, 2},
      {utf8_program, std::nullopt, std::nullopt},
      {utf8_program, CodePage::kGbk936, 3},
  };
  const std::string file = dir_.File("in.nc");
  const std::string out = dir_.File("out.nc");
  cli::Progress progress(cli::ProgressMode::kNone, false, [](std::string_view) {});
  for (const Case& c : cases) {
    // The program as it is, processed with the window's settings from the
    // start line (or line 3), and that once more: blocks after block lines.
    const CodePage load_cp = c.cp.value_or(DetectCodePage(c.input));
    WriteFile(file, c.input);
    TStepSettings first = TStepSettings{};
    first.StartLineText = std::to_string(c.start.value_or(3));
    const std::string processed = WindowExport(file, first, load_cp, dir_);
    const std::string twice = WindowExport(file, TStepSettings{}, load_cp, dir_);
    for (const std::string& input : {processed, twice}) {
      WriteFile(file, input);
      const CodePage input_cp = c.cp.value_or(DetectCodePage(input));
      for (const bool replace : {false, true}) {
        const std::optional<std::string> expected = StepsInMemory(
            input, input_cp, c.start, replace ? std::optional<TStepSettings>(port3) : std::nullopt);
        cli::ConvertSettings settings{
            port3, c.cp, 1, replace ? cli::StepsAction::kReplace : cli::StepsAction::kRemove,
            c.start.has_value()};
        if (c.start) settings.settings.StartLineText = std::to_string(*c.start);
        // Small reads put a boundary at every place of the short lines; the
        // whole input in one read or two ends the first read at its last bytes.
        std::vector<std::size_t> chunks = {1, 2, 3, 4, 5, 7, 8, 13};
        for (std::size_t last = 0; last < 3 && last < input.size(); ++last) {
          chunks.push_back(input.size() + 1 - last);
        }
        for (const std::size_t chunk : chunks) {
          settings.chunk_size = chunk;
          std::filesystem::remove(out);
          SCOPED_TRACE(Escaped(input) + (replace ? " replaced" : " removed") + " chunk " +
                       std::to_string(chunk));
          // Standard output as a pipe, which takes nothing back, and as a
          // file of its own, which a wrong guess cuts back; after what it
          // held before.
          const auto to_output = [&](bool takes_back) {
            std::string written = "before";
            cli::StandardStreams streams;
            streams.write = [&](std::string_view bytes, std::size_t& done, std::string&) {
              written.append(bytes);
              done = bytes.size();
              return cli::IoStatus::kDone;
            };
            streams.output_mark = [&]() -> std::optional<std::uint64_t> {
              if (!takes_back) return std::nullopt;
              return written.size();
            };
            streams.take_back_output = [&](std::uint64_t mark) {
              written.resize(mark);
              return true;
            };
            try {
              cli::ConvertFile(file, "-", settings, progress, nullptr, streams);
            } catch (const kvt7::Exception&) {
              written += " failed";
            }
            return written;
          };
          if (!expected) {
            EXPECT_THROW(cli::ConvertFile(file, out, settings, progress), kvt7::Exception);
            ASSERT_FALSE(std::filesystem::exists(out));
            ASSERT_EQ(to_output(false), "before failed");
            ASSERT_EQ(to_output(true), "before failed");
            continue;
          }
          const std::optional<StepBlocks> blocks = cli::ConvertFile(file, out, settings, progress);
          ASSERT_TRUE(blocks.has_value());
          ASSERT_EQ(Escaped(ReadFile(out)), Escaped(*expected));
          ASSERT_EQ(Escaped(to_output(false)), Escaped("before" + *expected));
          ASSERT_EQ(Escaped(to_output(true)), Escaped("before" + *expected));
          // Small reads make wrong guesses of the start line: the output
          // started again leaves no temporary file behind.
          ASSERT_EQ(Entries(), (std::vector<std::string>{"in.nc", "out.nc", "window-export"}));
        }
      }
    }
  }
}

// The real program: --remove-steps gives the program back and reports the
// line it found, --replace-steps gives the program processed with the new
// settings, from files and standard input; a file without step blocks is an
// error that writes nothing.
TEST_F(CliRun, RemoveStepsAndReplaceSteps) {
  std::string original;
  for (int i = 0; i < 3000; ++i) {
    original += "G1 X" + std::to_string(i) + (i % 7 == 0 ? " (\xD6\xD0)\n" : "\r\n");
  }
  original += "M30";
  WriteFile(dir_.File("original.nc"), original);
  const std::string file = dir_.File("processed.nc");
  const Setting& port1 = Settings()[0];
  TStepSettings from5 = port1.window;
  from5.StartLineText = "5";
  const std::string processed =
      WindowExport(dir_.File("original.nc"), from5, CodePage::kGbk936, dir_);
  const std::string as_loaded = *StepsInMemory(processed, CodePage::kGbk936, 5, std::nullopt);
  WriteFile(file, processed);
  const std::vector<std::string> port3_args = {"--port", "3", "--contact", "nc", "--dwell", "1000"};
  TStepSettings port3 = testing::StepSettings(2, 1, "5", "1000");
  const std::string original_port3 =
      WindowExport(dir_.File("original.nc"), port3, CodePage::kGbk936, dir_);
  const std::string out = dir_.File("out.nc");

  // Removed from the start line given, and from the one found: the
  // program's own first lines hold no blocks, so both are line 5.
  const CliResult given = RunCli({"--remove-steps", "--start", "5", file, "-o", out});
  EXPECT_EQ(given.exit_code, 0) << given.err;
  EXPECT_EQ(given.err, "");
  EXPECT_TRUE(ReadFile(out) == as_loaded);
  const InProcess found = RunInProcess({"--remove-steps", file}, {}, {.chunk_size = 4093});
  EXPECT_EQ(found.exit_code, 0) << found.error;
  EXPECT_TRUE(found.out == as_loaded);
  EXPECT_EQ(found.error, "kvt7step-cli: \"" + file +
                             "\": the step blocks M301, G04P500 start at line 5; 2997 of them "
                             "removed\n");

  // Port 1 becomes port 3, byte for byte the unconverted program processed with port 3.
  const CliResult replaced =
      RunCli(Args({"--replace-steps", "--start=5", file, "-o", out}, port3_args));
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_TRUE(ReadFile(out) == original_port3);
  CliInput through_pipe;
  through_pipe.pipe = processed;
  const CliResult piped = RunCli(Args({"--replace-steps", "-"}, port3_args), through_pipe);
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_TRUE(piped.out == original_port3);
  EXPECT_EQ(piped.err,
            "kvt7step-cli: standard input: the step blocks M301, G04P500 start at line 5; 2997 "
            "of them replaced\n");

  // No step blocks from the line given, or none at all: exit 1, the message,
  // nothing written, neither to a file nor to standard output.
  WriteFile(dir_.File("original.nc"), original);
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  } const refusals[] = {
      {{"--remove-steps", "--start", "6", file},
       "\"" + file +
           "\" holds no step blocks from line 6 on: they start at line 5 (M301, G04P500)"},
      {{"--replace-steps", "--start", "1", file, "-o", out},
       "\"" + file +
           "\" holds no step blocks from line 1 on: they start at line 5 (M301, G04P500)"},
      {{"--remove-steps", dir_.File("original.nc"), "-o", out},
       "\"" + dir_.File("original.nc") +
           "\" holds no step blocks: it does not end with a line followed by a step block (M3 or "
           "M4 and a port in two digits, then G04P and a dwell)"},
  };
  std::filesystem::remove(out);
  for (const Refusal& f : refusals) {
    const CliResult result = RunCli(f.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kvt7step-cli: " + f.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  CliInput unprocessed;
  unprocessed.pipe = original;
  const CliResult from_pipe = RunCli({"--remove-steps", "-"}, unprocessed);
  EXPECT_EQ(from_pipe.exit_code, 1);
  EXPECT_EQ(from_pipe.out, "");
  EXPECT_NE(from_pipe.err.find("kvt7step-cli: standard input holds no step blocks"),
            std::string::npos)
      << from_pipe.err;

  // Standard output into a file (as the harness runs the program): a first
  // read that suggests line 1 writes from there until line 4 shows no
  // block; what was written is cut back and the blocks from line 5 removed.
  const std::string misleading = "A\r\nM301\r\nG04P500\r\nB\r\nC\r\nM301\r\nG04P500\r\n";
  WriteFile(dir_.File("misleading.nc"), misleading);
  const InProcess cut_back = RunInProcess({"--remove-steps", dir_.File("misleading.nc")}, {},
                                          {.seekable_out = true, .chunk_size = 8});
  EXPECT_EQ(cut_back.exit_code, 0) << cut_back.error;
  EXPECT_NE(cut_back.error.find("start at line 5; 1 of them removed"), std::string::npos)
      << cut_back.error;
  EXPECT_EQ(Escaped(cut_back.out), Escaped("A\r\nM301\r\nG04P500\r\nB\r\nC\r\n"));

  // Standard output appended to a file (>> f) or opened over it from its
  // start (1<> f): a removal that fails leaves every byte the file held, one
  // that succeeds writes where the shell puts it (after them, or over them).
  // The same with a line B longer than the program's first read, which
  // then suggests line 1 as well.
  const std::string held = "held before\r\nand kept\r\n";
  const std::string long_held(misleading.size() + 100, '#');
  const std::string removed = "A\r\nM301\r\nG04P500\r\nB\r\nC\r\n";
  const std::string long_b = "B" + std::string(cli::kDefaultChunkSize + 1000, 'x');
  WriteFile(dir_.File("long-b.nc"),
            "A\r\nM301\r\nG04P500\r\n" + long_b + "\r\nC\r\nM301\r\nG04P500\r\n");
  const std::string long_b_removed = "A\r\nM301\r\nG04P500\r\n" + long_b + "\r\nC\r\n";
  const std::string longer_held(long_b_removed.size() + 100, '#');
  struct Redirected {
    const char* name;
    std::vector<std::string> args;
    CliInput::Open open;
    std::string before;
    int exit_code;
    std::string after;
  } const redirected[] = {
      {">> f, no blocks",
       {"--remove-steps", dir_.File("original.nc")},
       CliInput::Open::kAppend,
       held,
       1,
       held},
      {">> f, blocks elsewhere than the rules put them",
       {"--remove-steps", "--skip", "blank", dir_.File("misleading.nc")},
       CliInput::Open::kAppend,
       held,
       1,
       held},
      {">> f, a first read that suggests another start line",
       {"--remove-steps", dir_.File("long-b.nc")},
       CliInput::Open::kAppend,
       held,
       0,
       held + long_b_removed},
      {">> f, removed by rule",
       {"--remove-steps", "--every", "2", dir_.File("misleading.nc")},
       CliInput::Open::kAppend,
       held,
       0,
       held + "A\r\nB\r\nC\r\n"},
      {"1<> f, no blocks",
       {"--remove-steps", dir_.File("original.nc")},
       CliInput::Open::kReadWrite,
       long_held,
       1,
       long_held},
      {"1<> f, blocks elsewhere than the rules put them",
       {"--remove-steps", "--skip", "blank", dir_.File("misleading.nc")},
       CliInput::Open::kReadWrite,
       long_held,
       1,
       long_held},
      {"1<> f, removed",
       {"--remove-steps", dir_.File("misleading.nc")},
       CliInput::Open::kReadWrite,
       long_held,
       0,
       removed + long_held.substr(removed.size())},
      {"1<> f, a first read that suggests another start line",
       {"--remove-steps", dir_.File("long-b.nc")},
       CliInput::Open::kReadWrite,
       longer_held,
       0,
       long_b_removed + longer_held.substr(long_b_removed.size())},
  };
  for (const Redirected& r : redirected) {
    SCOPED_TRACE(r.name);
    const std::string f = dir_.File("redirected.txt");
    WriteFile(f, r.before);
    CliInput how;
    how.stdout_file = f;
    how.stdout_open = r.open;
    const CliResult result = RunCli(r.args, how);
    EXPECT_EQ(result.exit_code, r.exit_code) << result.err;
    EXPECT_EQ(Escaped(ReadFile(f)), Escaped(r.after));
  }

  // Of several files in place, the one without blocks fails and is kept;
  // the others are replaced.
  const CliResult in_place =
      RunCli({"--replace-steps", "--port", "3", "--in-place", dir_.File("original.nc"), file});
  EXPECT_EQ(in_place.exit_code, 1);
  EXPECT_TRUE(ReadFile(dir_.File("original.nc")) == original);
  TStepSettings port3_no = testing::StepSettings(2, 0, "5", "500");
  WriteFile(dir_.File("check.nc"), original);
  EXPECT_TRUE(ReadFile(file) ==
              WindowExport(dir_.File("check.nc"), port3_no, CodePage::kGbk936, dir_));
}

#ifndef _WIN32
// Linux only: signals and FIFOs.
TEST_F(CliRun, InterruptedRunLeavesNoOutput) {
  // The input never ends: the program waits for more when it is stopped.
  WriteFile(dir_.File("out.nc"), "old");
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  CliInput input;
  input.file = "/dev/fd/" + std::to_string(ends[0]);
  testing::CliProcess process({"-", "-o", dir_.File("out.nc")}, input);
  ::close(ends[0]);
  ASSERT_EQ(::write(ends[1], "G0\nG1\n", 6), 6);
  // Wait until the program holds its temporary file open (it has no name
  // where the file system offers unnamed ones), then stop the program.
  const auto holds_temporary = [&] {
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(process.pid()) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
      const std::string file = std::filesystem::read_symlink(fd.path(), error).string();
      if (file.rfind(dir_.path().string() + "/", 0) == 0 && file != dir_.File("out.nc")) {
        return true;
      }
    }
    return false;
  };
  for (int i = 0; i < 500 && !holds_temporary(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(holds_temporary());
  ::kill(process.pid(), SIGTERM);
  const CliResult result = process.Wait();
  ::close(ends[1]);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.nc"});
  EXPECT_EQ(ReadFile(dir_.File("out.nc")), "old");
}
#endif

}  // namespace
}  // namespace kvt7
