// kvt7step-cli --stats through the real program: the JSON on standard
// output and nothing else, its options and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/cli_process.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::CliInput;
using testing::CliResult;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

constexpr std::string_view kPart =
    "%\r\n"
    "O1000 (PART)\r\n"
    "G21 G90 G17\r\n"
    "T1 M6\r\n"                   //  4
    "S1000 M3\r\n"                //  5
    "G0 X0 Y0 Z5\r\n"             //  6 rapid 5 from (0, 0, 0)
    "G1 Z-1 F100\r\n"             //  7 feed 6 at 100 mm/min: 3.6 s
    "X30\r\n"                     //  8 feed 30: 18 s
    "G3 X30 Y20 I0 J10 F200\r\n"  //  9 half a circle of radius 10 through x 40: 31.416 mm, 9.425 s
    "G04 P2000\r\n"               // 10 the program's own dwell: 2 s
    "T2 M6\r\n"                   // 11
    "G0 Z5\r\n"                   // 12 rapid 6
    "G0 X0 Y0\r\n"                // 13 rapid sqrt(30^2 + 20^2) = 36.056
    "M30\r\n";                    // 14

class Stats : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Rapids 47.056 mm: at 5000 mm/min 0.565 s, at 1000 2.823 s. Feed 67.416 mm
// in 31.025 s. A block after each of the 14 lines (--start 1): its dwell
// 0.5 s (--dwell 500) and 2 s to press (--stop-time 2), 35 s. Without the
// stops 31.025 + 0.565 + 2 = 33.589 s.
TEST_F(Stats, TheFiguresOfAProgramAsJson) {
  const std::string file = dir_.File("part.nc");
  WriteFile(file, std::string(kPart));
  const std::string expected =
      "{\n"
      "  \"lines\": 14,\n"
      "  \"motion_lines\": 6,\n"
      "  \"rapid_moves\": 3,\n"
      "  \"feed_moves\": 2,\n"
      "  \"arc_moves\": 1,\n"
      "  \"step_blocks\": 0,\n"
      "  \"stops\": 14,\n"
      "  \"extents\": {\"x\": [0, 40], \"y\": [0, 20], \"z\": [-1, 5]},\n"
      "  \"rapid_length_mm\": 47.056,\n"
      "  \"feed_length_mm\": 67.416,\n"
      "  \"tools\": [{\"t\": 1, \"line\": 4}, {\"t\": 2, \"line\": 11}],\n"
      "  \"feed\": [100, 200],\n"
      "  \"spindle\": [1000, 1000],\n"
      "  \"unread\": [],\n"
      "  \"time_s\": {\"feed\": 31.025, \"rapid\": 0.565, \"dwell\": 2, \"stops\": 35, \"total\": "
      "68.589, \"total_without_stops\": 33.589}\n"
      "}\n";
  const CliResult named = RunCli({"--stats", "--stop-time", "2", file});
  EXPECT_EQ(named.exit_code, 0) << named.err;
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(named.out, expected);
  CliInput piped;
  piped.pipe = std::string(kPart);
  const CliResult from_pipe = RunCli({"--stats", "--stop-time=2"}, piped);
  EXPECT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
  EXPECT_EQ(from_pipe.out, expected);
  EXPECT_EQ(testing::ReadFile(file), kPart);  // the input is only read

  // A slower rapid rate, the stops from line 12 on (3 of them) and no time
  // to press: 3 x 0.5 s; without the stops 31.025 + 2.823 + 2 = 35.848 s.
  const CliResult slower = RunCli({"--stats", "--rapid-rate", "1000", "--start", "12", file});
  EXPECT_EQ(slower.exit_code, 0) << slower.err;
  EXPECT_NE(slower.out.find("\"stops\": 3,"), std::string::npos) << slower.out;
  EXPECT_NE(slower.out.find("\"rapid\": 2.823, \"dwell\": 2, \"stops\": 1.5, \"total\": 37.348, "
                            "\"total_without_stops\": 35.848}"),
            std::string::npos)
      << slower.out;
}

// The lines as the conversion splits them: in GBK a lead byte keeps the
// break after it, in UTF-8 it does not (and the line left with ")" cannot be
// read).
TEST_F(Stats, LinesByTheCodePage) {
  const std::string file = dir_.File("gbk.nc");
  WriteFile(file, "G0 X1 (\xD6\n)\nG0 X2\n");
  const CliResult gbk = RunCli({"--stats", file});
  EXPECT_EQ(gbk.exit_code, 0) << gbk.err;
  EXPECT_NE(gbk.out.find("\"lines\": 2,"), std::string::npos) << gbk.out;
  EXPECT_NE(gbk.out.find("\"unread\": [],"), std::string::npos) << gbk.out;
  const CliResult utf8 = RunCli({"--stats", "--code-page", "utf8", file});
  EXPECT_EQ(utf8.exit_code, 0) << utf8.err;
  EXPECT_NE(utf8.out.find("\"lines\": 3,"), std::string::npos) << utf8.out;
  EXPECT_NE(utf8.out.find("{\"line\": 2, \"reason\": \"the line cannot be read\"}"),
            std::string::npos)
      << utf8.out;
}

TEST_F(Stats, NoMotionGivesNullExtents) {
  const std::string file = dir_.File("empty.nc");
  WriteFile(file, "");
  const CliResult result = RunCli({"--stats", file});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("\"lines\": 0,"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"extents\": null,"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"feed\": null,"), std::string::npos) << result.out;
}

TEST_F(Stats, UsageErrorsAndFailures) {
  const std::string file = dir_.File("part.nc");
  WriteFile(file, std::string(kPart));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } const usage[] = {
      {{"--stats", "--rapid-rate", "0", file},
       "invalid value \"0\" for --rapid-rate: give a number of mm per minute above 0, such as "
       "5000 or 2500.5"},
      {{"--stats", "--rapid-rate", "fast", file},
       "invalid value \"fast\" for --rapid-rate: give a number of mm per minute above 0, such as "
       "5000 or 2500.5"},
      {{"--stats", "--stop-time", "-1", file},
       "invalid value \"-1\" for --stop-time: give a number of seconds of 0 or more, such as 2 "
       "or 0.5"},
      {{"--stop-time", "2", file}, "--rapid-rate and --stop-time go with --stats"},
      {{"--stats", file, "-o", dir_.File("out.json")},
       "--stats writes the program's figures to standard output and converts nothing; it cannot "
       "be used with -o, --in-place, --suffix, --output-dir, --remove-steps, --replace-steps or "
       "--check"},
      {{"--stats", "--check", file},
       "--stats writes the program's figures to standard output and converts nothing; it cannot "
       "be used with -o, --in-place, --suffix, --output-dir, --remove-steps, --replace-steps or "
       "--check"},
      {{"--stats", file, file}, "--stats reads one FILE"},
  };
  for (const Case& c : usage) {
    const CliResult result = RunCli(c.args);
    EXPECT_EQ(result.exit_code, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err,
              "kvt7step-cli: " + c.message + "\nTry 'kvt7step-cli --help' for more information.\n");
  }
  const CliResult missing = RunCli({"--stats", dir_.File("none.nc")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("none.nc"), std::string::npos) << missing.err;
  // (Not "nul.nc": on Windows that names the null device.)
  const std::string nul = dir_.File("with_nul_byte.nc");
  WriteFile(nul, std::string("G0 X1\r\nG0\0X2\r\n", 14));
  const CliResult with_nul = RunCli({"--stats", nul});
  EXPECT_EQ(with_nul.exit_code, 1);
  EXPECT_EQ(with_nul.out, "");
  EXPECT_NE(with_nul.err.find("NUL"), std::string::npos) << with_nul.err;
}

}  // namespace
}  // namespace kvt7
