/*
 * Drives Progress through Start, Advance and Finish and compares the text it writes with the
 * expected bytes, so no real terminal is needed. Recorder supplies the sink, collecting the pieces
 * in one string, and Make passes on whether the output counts as a terminal. Filter mode is
 * checked for its percentages, automatic mode for when its line shows and how it is wiped.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/test_support.h"

namespace kvt7::cli {
namespace {

// At twice the threshold, kBig / 4 is 25% yet still below the threshold: the size given to Start
// decides whether the line shows, not the bytes done.
constexpr std::uint64_t kBig = Progress::kTerminalThreshold * 2;

struct Recorder {
  std::string text;
  Progress Make(ProgressMode mode, bool terminal, bool control_codes = true) {
    // The sink holds a pointer to this Recorder, so each test declares the Recorder first and it
    // outlives the Progress.
    return Progress(
        mode, terminal, [this](std::string_view piece) { text.append(piece); }, control_codes);
  }
};

TEST(Progress, FilterLinesRiseToOneHundred) {
  Recorder recorder;
  Progress progress = recorder.Make(ProgressMode::kFilter, false);
  progress.Start("a.nc", 1000);
  // Percentages round down and repeats are dropped: 5 and 9 of 1000 stay at 0, 999 gives 99.
  for (const std::uint64_t done : {0U, 5U, 9U, 10U, 500U, 500U, 999U, 1000U}) {
    progress.Advance(done);
  }
  progress.Finish(true);
  EXPECT_EQ(recorder.text,
            "FILTER_PROGRESS=0\nFILTER_PROGRESS=1\nFILTER_PROGRESS=50\n"
            "FILTER_PROGRESS=99\nFILTER_PROGRESS=100\n");

  // The next input starts again from 0; an unknown size reports only the end,
  // a failure does not report the end.
  recorder.text.clear();
  progress.Start("-", std::nullopt);
  progress.Advance(123);
  progress.Finish(true);
  progress.Start("b.nc", 0);
  progress.Finish(true);
  // Start itself writes nothing: the only line for this input is 50, from 100 of 200.
  progress.Start("c.nc", 200);
  progress.Advance(100);
  progress.Finish(false);
  EXPECT_EQ(recorder.text, "FILTER_PROGRESS=100\nFILTER_PROGRESS=100\nFILTER_PROGRESS=50\n");
}

TEST(Progress, TerminalLineOnlyForLargeInputsOnATerminal) {
  struct Case {
    ProgressMode mode;
    bool terminal;
    std::optional<std::uint64_t> size;
    bool shown;
  } const cases[] = {
      {ProgressMode::kAuto, true, kBig, true},
      {ProgressMode::kAuto, false, kBig, false},
      {ProgressMode::kAuto, true, Progress::kTerminalThreshold - 1, false},
      {ProgressMode::kAuto, true, std::nullopt, false},
      {ProgressMode::kNone, true, kBig, false},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    Progress progress = recorder.Make(c.mode, c.terminal);
    progress.Start("big.nc", c.size);
    progress.Advance(kBig / 4);
    progress.Finish(true);
    if (c.shown) {
      EXPECT_EQ(testing::Escaped(recorder.text),
                testing::Escaped("\rkvt7step-cli: big.nc 25%\rkvt7step-cli: big.nc 100%\r\x1b[K"));
    } else {
      EXPECT_EQ(recorder.text, "");
    }
  }
}

TEST(Progress, TerminalWithoutControlCodesIsClearedWithBlanks) {
  // A Windows console that takes no virtual-terminal sequences.
  Recorder recorder;
  Progress progress = recorder.Make(ProgressMode::kAuto, true, false);
  progress.Start("big.nc", kBig);
  progress.Advance(kBig / 2);
  progress.Finish(true);
  // At 25 characters this line fully covers the 50% one, so 25 blanks wipe both.
  const std::string line = "kvt7step-cli: big.nc 100%";
  EXPECT_EQ(testing::Escaped(recorder.text),
            testing::Escaped("\rkvt7step-cli: big.nc 50%\r" + line + "\r" +
                             std::string(line.size(), ' ') + "\r"));
  EXPECT_EQ(recorder.text.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace kvt7::cli
