// Windows only: the real kvt7step-cli.exe with wide file names, its messages
// in the ANSI code page when standard error is redirected, standard output
// byte for byte through a pipe, files that another program holds, and long
// names. ctest runs these under the code page 936 (LC_ALL=zh_CN.UTF-8 for
// wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/cli_process.h"
#include "core/convert/single_step.h"
#include "core/document/working_text.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

namespace kvt7 {
namespace {

using testing::CliInput;
using testing::CliResult;
using testing::Escaped;
using testing::Failure;
using testing::ReadFile;
using testing::RunCli;
using testing::SystemText;
using testing::TempDir;
using testing::WriteFile;

// UTF-8 of a text written in the source as UTF-8.
std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(testing::NameOf(e.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kInput = "G0 X1\n(\xD6\xD0\xCE\xC4)\r\nM30";
const std::string kConverted =
    "G0 "
    "X1\r\nM301\r\nG04P500\r\n(\xD6\xD0\xCE\xC4)\r\nM301\r\nG04P500\r\nM30\r\nM301\r\nG04P500\r\n";

TEST(CliWindows, ChineseFileNamesUnderCodePage936) {
  if (::GetACP() != 936) GTEST_SKIP() << "needs the ANSI code page 936 (ctest sets LC_ALL)";
  TempDir dir;
  // "零件程序.ngc" and a name with a Hangul letter, which code page 936 lacks:
  // both arrive through the wide command line.
  const std::string input = dir.File(Utf8(u8"零件程序.ngc"));
  const std::string beyond = dir.File(Utf8(u8"한.ngc"));
  WriteFile(input, kInput);
  WriteFile(beyond, kInput);
  const CliResult converted = RunCli({input, "-o", dir.File(Utf8(u8"输出.ngc"))});
  EXPECT_EQ(converted.exit_code, 0) << converted.err;
  EXPECT_EQ(Escaped(ReadFile(dir.File(Utf8(u8"输出.ngc")))), Escaped(kConverted));
  const CliResult in_place = RunCli({"--in-place", beyond});
  EXPECT_EQ(in_place.exit_code, 0) << in_place.err;
  EXPECT_EQ(Escaped(ReadFile(beyond)), Escaped(kConverted));

  // Redirected, the message is in GBK bytes: "缺少的文件" is C8 B1 C9 D9 B5 C4 CE C4 BC FE.
  const CliResult missing = RunCli({dir.File(Utf8(u8"缺少的文件.ngc"))});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err_bytes.find("\\\xC8\xB1\xC9\xD9\xB5\xC4\xCE\xC4\xBC\xFE.ngc\". "),
            std::string::npos)
      << Escaped(missing.err_bytes);
  EXPECT_FALSE(missing.err.ends_with(Utf8(u8"\u3002\n"))) << "the system text keeps its full stop";
  EXPECT_EQ(missing.err, "kvt7step-cli: Cannot open file \"" + dir.File(Utf8(u8"缺少的文件.ngc")) +
                             "\". " + SystemText(Failure::kNoFile) + "\n");
  // A character that the code page lacks is shown as "?".
  const CliResult lacking = RunCli({dir.File(Utf8(u8"없음.ngc"))});
  EXPECT_EQ(lacking.exit_code, 1);
  EXPECT_NE(lacking.err_bytes.find("\\??.ngc\""), std::string::npos) << Escaped(lacking.err_bytes);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{Utf8(u8"输出.ngc"), Utf8(u8"零件程序.ngc"),
                                                    Utf8(u8"한.ngc")}));
}

TEST(CliWindows, StandardOutputThroughAPipeIsByteExact) {
  TempDir dir;
  // Every break form, a Ctrl+Z, GBK bytes and a lead byte before a break: a
  // text-mode stream would add CRs or stop at the Ctrl+Z.
  const std::string input = "A\nB\r\nC\rD\x1A\r\n(\xB5\xB6)\r\n\xB5\nM30\n\n";
  WriteFile(dir.File("in.nc"), input);
  WorkingText text(CodePage::kGbk936);
  kvt7::testing::LoadFromFile(text, dir.File("in.nc"));
  text.ReplaceText(ConvertToSingleStep(text, TStepSettings{}));
  CliInput piped;
  piped.stdout_pipe = true;
  const CliResult from_file = RunCli({dir.File("in.nc")}, piped);
  EXPECT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_EQ(Escaped(from_file.out), Escaped(std::string(text.Text())));
  piped.pipe = input;
  const CliResult from_pipe = RunCli({"-"}, piped);
  EXPECT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
  EXPECT_EQ(Escaped(from_pipe.out), Escaped(std::string(text.Text())));
}

TEST(CliWindows, FilesThatAnotherProgramWrites) {
  TempDir dir;
  WriteFile(dir.File("in.nc"), kInput);
  WriteFile(dir.File("out.nc"), "old");
  // Another program writes both files and shares only reading.
  const auto hold = [](const std::string& name) {
    return ::CreateFileW(win32::Widen(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  };
  const HANDLE input = hold(dir.File("in.nc"));
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  const CliResult reading = RunCli({dir.File("in.nc"), "-o", dir.File("new.nc")});
  ::CloseHandle(input);
  EXPECT_EQ(reading.exit_code, 1);
  EXPECT_EQ(reading.err, "kvt7step-cli: Cannot open file \"" + dir.File("in.nc") + "\". " +
                             SystemText(Failure::kSharing) + "\n");

  const HANDLE target = hold(dir.File("out.nc"));
  ASSERT_NE(target, INVALID_HANDLE_VALUE);
  const CliResult writing = RunCli({dir.File("in.nc"), "-o", dir.File("out.nc")});
  ::CloseHandle(target);
  EXPECT_EQ(writing.exit_code, 1);
  EXPECT_EQ(writing.err, "kvt7step-cli: Cannot write file \"" + dir.File("out.nc") + "\". " +
                             SystemText(Failure::kSharing) + "\n");
  EXPECT_EQ(ReadFile(dir.File("out.nc")), "old");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.nc", "out.nc"}));

  // Once it lets go, in place works: the input is closed before the swap.
  const CliResult in_place = RunCli({"--in-place", dir.File("in.nc")});
  EXPECT_EQ(in_place.exit_code, 0) << in_place.err;
  EXPECT_EQ(ReadFile(dir.File("in.nc")), kConverted);
}

// Windows finds names without regard to letter case, in every script: two
// new outputs whose names differ only in it are one file, and the run is
// refused before anything is written; inputs that differ so are one file too.
// (The names are characters of code page 936, in which the messages come.)
TEST(CliWindows, NamesThatDifferInLetterCaseAreOneFile) {
  struct Case {
    std::string lower, upper, mixed;  // one name in three cases
  };
  const Case cases[] = {
      {"x.tap", "X.TAP", "X.tap"},
      {"\xEF\xBD\x81.tap", "\xEF\xBC\xA1.TAP", "\xEF\xBC\xA1.tap"},  // fullwidth a
      {"\xCF\x83.nc", "\xCE\xA3.NC", "\xCE\xA3.nc"},                 // Greek sigma
      {"\xD0\xB6.nc", "\xD0\x96.NC", "\xD0\x96.nc"},                 // Cyrillic zhe
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper);
    TempDir dir;
    std::filesystem::create_directories(testing::NativePath(dir.File("a")));
    std::filesystem::create_directories(testing::NativePath(dir.File("b")));
    std::filesystem::create_directories(testing::NativePath(dir.File("out")));
    const std::string first = dir.File("a\\" + c.lower);
    const std::string second = dir.File("b\\" + c.upper);
    WriteFile(first, kInput);
    WriteFile(second, kInput);
    const std::string out = dir.File("out");
    const CliResult outputs = RunCli({"--output-dir", out, first, second});
    EXPECT_EQ(outputs.exit_code, 1);
    EXPECT_EQ(outputs.err, "kvt7step-cli: refusing to write \"" + out + "/" + c.lower +
                               "\" and \"" + out + "/" + c.upper + "\", the conversions of \"" +
                               first + "\" and \"" + second + "\": they are the same file\n");
    const std::string again = dir.File("A\\" + c.mixed);
    const CliResult inputs = RunCli({"--suffix", "_s", first, again});
    EXPECT_EQ(inputs.exit_code, 1);
    EXPECT_EQ(inputs.err, "kvt7step-cli: refusing to convert \"" + first + "\" and \"" + again +
                              "\": they are the same file\n");
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a", "b", "out"}));
    EXPECT_TRUE(std::filesystem::is_empty(testing::NativePath(out)));
  }
}

TEST(CliWindows, ReplacingKeepsTheTargetsAttributes) {
  TempDir dir;
  WriteFile(dir.File("in.nc"), kInput);
  WriteFile(dir.File("out.nc"), "old");
  const std::wstring out = win32::Widen(dir.File("out.nc"));
  ASSERT_TRUE(::SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  const CliResult result = RunCli({dir.File("in.nc"), "-o", dir.File("out.nc")});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadFile(dir.File("out.nc")), kConverted);
  EXPECT_NE(::GetFileAttributesW(out.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(CliWindows, NamesOver260Characters) {
  TempDir dir;
  std::string folder = dir.Name();
  while (folder.size() < 300) folder += "\\" + std::string(50, 'f');
  ASSERT_TRUE(std::filesystem::create_directories(testing::NativePath("\\\\?\\" + folder)));
  const std::string input = folder + "\\in.nc";
  WriteFile("\\\\?\\" + input, kInput);
  const CliResult suffix = RunCli({"--suffix", "_step", input});
  EXPECT_EQ(suffix.exit_code, 0) << suffix.err;
  EXPECT_EQ(ReadFile("\\\\?\\" + folder + "\\in_step.nc"), kConverted);
  const CliResult in_place = RunCli({"--in-place", input});
  EXPECT_EQ(in_place.exit_code, 0) << in_place.err;
  EXPECT_EQ(ReadFile("\\\\?\\" + input), kConverted);
  const CliResult missing = RunCli({folder + "\\none.nc"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_FALSE(missing.err.ends_with(Utf8(u8"\u3002\n"))) << "the system text keeps its full stop";
  EXPECT_EQ(missing.err, "kvt7step-cli: Cannot open file \"" + folder + "\\none.nc\". " +
                             SystemText(Failure::kNoFile) + "\n");
}

TEST(CliWindows, ReservedDeviceNameAsTargetCreatesNoFile) {
  TempDir dir;
  WriteFile(dir.File("in.nc"), kInput);
  // "NUL" takes the output as /dev/null does; no file of that name appears.
  const CliResult result = RunCli({dir.File("in.nc"), "-o", dir.File("nul.ngc")});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"in.nc"});
}

}  // namespace
}  // namespace kvt7
