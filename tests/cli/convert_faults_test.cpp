// Failures of the system in the middle of a conversion, injected through the
// file layer: the converter ends with the message of the failure, the target
// as it was (or the new one whole) and no temporary file, for an output of
// its own (-o) and for the input replaced in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>

#include "cli/convert_file.h"
#include "cli/progress.h"
#include "core/files/commit_batch.h"
#include "core/files/errors.h"
#include "core/files/file_io.h"
#include "testing/fault_file_system.h"
#include "core/files/system_errors.h"
#include "tests/fault_rows.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::FaultFileSystem;
using testing::FileCall;
using testing::FileCallName;
using testing::Outcome;
using testing::ReadFile;
using testing::SaveFault;
using testing::TempDir;
using testing::WriteFile;

// Several chunks, so that reads and writes are repeated.
std::string Program() {
  std::string text;
  for (int i = 0; i < 800; ++i) text += "G1 X" + std::to_string(i) + " (\xB5\xB6)\n";
  return text;
}

// The conversion in chunks of 4 KiB.
const cli::ConvertSettings kConversion{testing::StepSettings(0, 0, "1", "500"), CodePage::kGbk936,
                                       4096};

// Converts `input` to `output`; the failure's message or "".
std::string Convert(const std::string& input, const std::string& output,
                    CommitBatch* batch = nullptr,
                    const cli::ConvertSettings& settings = kConversion) {
  cli::Progress progress(cli::ProgressMode::kNone, false, [](std::string_view) {});
  try {
    cli::ConvertFile(input, output, settings, progress, batch);
  } catch (const Exception& e) {
    return cli::FailureMessage(e);
  }
  return "";
}

// Program() as a conversion without faults writes it; empty when that
// conversion fails.
std::string ConvertedProgram() {
  TempDir dir;
  WriteFile(dir.File("in.nc"), Program());
  if (!Convert(dir.File("in.nc"), dir.File("out.nc")).empty()) return {};
  return ReadFile(dir.File("out.nc"));
}

TEST(ConvertFaults, EveryOutputFailureKeepsTheTargetOldOrNewAndLeavesNoTemporary) {
  // The conversion, and the removal of step blocks read 7 bytes at a time:
  // its first read holds no whole line, so its guess of the start line (1)
  // is wrong, and the output it began is abandoned for a new one.
  struct Mode {
    const char* name;
    std::string input;
    cli::ConvertSettings settings;
    int outputs;  // temporary files begun
  };
  std::vector<Mode> modes = {{"conversion", Program(), kConversion, 1}};
  {
    TempDir dir;
    WriteFile(dir.File("in.nc"), Program());
    cli::ConvertSettings from3 = kConversion;
    from3.settings.StartLineText = "3";
    ASSERT_EQ(Convert(dir.File("in.nc"), dir.File("out.nc"), nullptr, from3), "");
    cli::ConvertSettings removal = kConversion;
    removal.chunk_size = 7;
    removal.steps = cli::StepsAction::kRemove;
    modes.push_back({"removal", ReadFile(dir.File("out.nc")), removal, 2});
  }
  for (const Mode& mode : modes) {
    std::string converted;
    {
      TempDir dir;
      WriteFile(dir.File("in.nc"), mode.input);
      FaultFileSystem counting;
      ScopedFileSystem active(counting);
      ASSERT_EQ(Convert(dir.File("in.nc"), dir.File("out.nc"), nullptr, mode.settings), "");
      EXPECT_EQ(counting.Calls(FileCall::kCreateUnnamedTemporary), mode.outputs) << mode.name;
      converted = ReadFile(dir.File("out.nc"));
    }
    FaultFileSystem faults;
    ScopedFileSystem active(faults);
    for (const SaveFault& row : testing::SaveFaults()) {
      for (const bool in_place : {false, true}) {
        if (in_place && row.new_target) continue;
        SCOPED_TRACE(std::string(mode.name) + ", " + testing::RowName(row) +
                     (in_place ? ", in place" : ", -o"));
        TempDir dir;
        const std::string input = dir.File("in.nc");
        const std::string target = in_place ? input : dir.File("out.nc");
        WriteFile(input, mode.input);
        const std::string old = in_place ? mode.input : "old\r\n";
        if (!row.new_target) WriteFile(target, old);
        // The converter never rewrites a target in place: where the window
        // would, it refuses with the reason.
        const auto [expected_message, expected_outcome] = testing::ConverterOutcome(row, target);
        testing::Arm(faults, row);
        const std::string message = Convert(input, target, nullptr, mode.settings);
        EXPECT_GE(faults.Injected(), 1) << "the fault was never reached";
        // A write failure names the file and the system's reason.
        EXPECT_EQ(message, expected_message);
        std::vector<std::string> names{"in.nc"};
        if (!in_place && expected_outcome != Outcome::kAbsent) names.push_back("out.nc");
        EXPECT_EQ(testing::Entries(dir.path()), names);
        if (expected_outcome != Outcome::kAbsent) {
          EXPECT_TRUE(ReadFile(target) == (expected_outcome == Outcome::kOld ? old : converted));
        }
        if (!in_place) {
          EXPECT_EQ(ReadFile(input), mode.input);
        }
      }
    }
  }
}

TEST(ConvertFaults, InputFailuresAndChangesEndWithAReadMessageAndNoOutput) {
  // "changed": another program writes the input after its first chunk was read.
  struct Case {
    std::string what;
    FileCall call;
    int code;
    std::string message;
  } const cases[] = {
      {"fault", FileCall::kOpenRead, EIO, "Cannot open file \"%\". Input/output error"},
      {"fault", FileCall::kOpenRead, EACCES, "Cannot open file \"%\". Permission denied"},
      {"fault", FileCall::kRead, EIO, "Cannot read file \"%\". Input/output error"},
      {"fault", FileCall::kRead, EINTR, ""},
      {"fault", FileCall::kStat, EIO, "Cannot read file \"%\". Input/output error"},
      {"truncated", FileCall::kRead, 0, "Cannot read file \"%\". It changed while it was read"},
      {"grown", FileCall::kRead, 0, "Cannot read file \"%\". It changed while it was read"},
      {"replaced", FileCall::kRead, 0, ""},  // converted whole as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " " + std::string(FileCallName(c.call)));
    TempDir dir;
    const std::string input = dir.File("in.nc");
    WriteFile(input, Program());
    WriteFile(dir.File("out.nc"), "old\r\n");
    FaultFileSystem faults;
    if (c.what == "fault") faults.FailAt(c.call, 1, c.code);
    faults.before_call = [&](FileCall call) {
      if (c.what == "fault" || call != FileCall::kRead || faults.Calls(call) != 1) return;
      testing::ChangeAfterAPause(input, c.what, 100);
    };
    ScopedFileSystem active(faults);
    const std::string message = Convert(input, dir.File("out.nc"));
    std::string expected = c.message;
    if (const auto at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, input);
    EXPECT_EQ(message, expected);
    EXPECT_EQ(testing::Entries(dir.path()), (std::vector<std::string>{"in.nc", "out.nc"}));
    if (expected.empty()) {
      EXPECT_NE(ReadFile(dir.File("out.nc")), "old\r\n");
    } else {
      EXPECT_EQ(ReadFile(dir.File("out.nc")), "old\r\n");
    }
  }
}

TEST(ConvertFaults, InputChangedWhileMappedEndsWithAReadMessageAndNoOutput) {
  // An input large enough to be mapped where the system maps files, in
  // windows of 16 KiB (four chunks). Another program changes it while the
  // first window is converted (at the first write of the output) or before
  // the second window is mapped (where files are read: before the first
  // read). A page past the new end reads as zeros: the conversion must end
  // with the read message, not with a crash, with a NUL byte refused or with
  // a short output taken for the whole. A mapping that fails is read instead.
  // The same for the removal of step blocks, whose blocks the zeros end.
  std::string program;
  for (int i = 0; program.size() < 3 * InputFile::kMapFrom / 2; ++i) {
    program += "G1 X" + std::to_string(i) + " (\xB5\xB6)\n";
  }
  cli::ConvertSettings removal = kConversion;
  removal.steps = cli::StepsAction::kRemove;
  struct Mode {
    const char* name;
    std::string input;
    cli::ConvertSettings settings;
    std::string output;  // without faults
  };
  std::vector<Mode> modes = {{"conversion", program, kConversion, ""},
                             {"removal", "", removal, ""}};
  for (Mode& mode : modes) {
    TempDir dir;
    if (mode.input.empty()) {
      WriteFile(dir.File("in.nc"), program);
      ASSERT_EQ(Convert(dir.File("in.nc"), dir.File("in.nc")), "");
      mode.input = ReadFile(dir.File("in.nc"));
    }
    WriteFile(dir.File("in.nc"), mode.input);
    ASSERT_EQ(Convert(dir.File("in.nc"), dir.File("out.nc"), nullptr, mode.settings), "");
    mode.output = ReadFile(dir.File("out.nc"));
  }
  const std::string changed = "Cannot read file \"%\". It changed while it was read";
  struct Case {
    std::string what;
    FileCall when;  // kWrite: at the first write; kMap: at the second read or map
    off_t keep;     // "truncated": to these bytes
    std::string message;
  } const cases[] = {
      {"truncated", FileCall::kWrite, 100, changed},   // the window's first page kept
      {"truncated", FileCall::kWrite, 9000, changed},  // the window's third page cut
      {"truncated", FileCall::kWrite, 0, changed},
      {"truncated", FileCall::kMap, 20000, changed},  // in the second window
      {"truncated", FileCall::kMap, 16384, changed},  // where the second window starts
      {"grown", FileCall::kMap, 0, changed},
      {"rewritten", FileCall::kMap, 0, changed},
      {"replaced", FileCall::kMap, 0, ""},   // converted whole as it was
      {"map fails", FileCall::kMap, 0, ""},  // read instead
  };
  for (const Mode& mode : modes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + ", " + c.what + " at " +
                   std::string(FileCallName(c.when)) + ", " + std::to_string(c.keep));
      TempDir dir;
      const std::string input = dir.File("in.nc");
      WriteFile(input, mode.input);
      WriteFile(dir.File("out.nc"), "old\r\n");
      FaultFileSystem faults;
      if (c.what == "map fails") faults.FailAt(FileCall::kMap, 1, ENOMEM);
      int reads = 0;
      bool done = false;
      faults.before_call = [&](FileCall call) {
        if (done || c.what == "map fails") return;
        if (call == FileCall::kRead || call == FileCall::kMap) ++reads;
        if (c.when == FileCall::kWrite ? call == FileCall::kWrite : reads == 2) {
          done = true;
          testing::ChangeAfterAPause(input, c.what, c.keep);
        }
      };
      ScopedFileSystem active(faults);
      const std::string message = Convert(input, dir.File("out.nc"), nullptr, mode.settings);
      std::string expected = c.message;
      if (const auto at = expected.find('%'); at != std::string::npos)
        expected.replace(at, 1, input);
      EXPECT_TRUE(done || c.what == "map fails");
      EXPECT_EQ(message, expected);
      EXPECT_EQ(testing::Entries(dir.path()), (std::vector<std::string>{"in.nc", "out.nc"}));
      EXPECT_TRUE(ReadFile(dir.File("out.nc")) == (expected.empty() ? mode.output : "old\r\n"));
    }
  }
}

TEST(ConvertFaults, FailureInTheMiddleOfABatchLeavesEachFileOldOrNew) {
  // Seven files converted in place in groups of three; one call fails.
  struct Case {
    FileCall call;
    int nth;
    int code;
    std::size_t failed;  // files reported
  } const cases[] = {
      {FileCall::kWrite, 4, ENOSPC, 1},     // while the first file is written
      {FileCall::kSyncData, 2, EIO, 1},     // a flush of the first group
      {FileCall::kSyncData, 5, EIO, 1},     // in the second group
      {FileCall::kSyncData, 7, ENOSPC, 1},  // the last group, of one file
      {FileCall::kLinkUnnamed, 3, EIO, 1},  // the last file of the first group
      {FileCall::kRename, 1, EXDEV, 1},
      {FileCall::kSyncFolder, 2, EIO, 3},   // the second group's folder
      {FileCall::kOpenRead, 7, EACCES, 1},  // the last input
  };
  const std::string converted = ConvertedProgram();
  ASSERT_FALSE(converted.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FileCallName(c.call)) + " #" + std::to_string(c.nth));
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) {
      names.push_back("p" + std::to_string(i) + ".nc");
      WriteFile(dir.File(names.back()), Program());
    }
    FaultFileSystem faults;
    faults.FailAt(c.call, c.nth, c.code);
    ScopedFileSystem active(faults);
    std::vector<std::string> reported;
    {
      // What the batch reports names the file and the system's reason.
      CommitBatch batch(
          [&](const std::string& name, const Exception& failure) {
            reported.push_back(name);
            EXPECT_EQ(cli::FailureMessage(failure),
                      "Cannot write file \"" + name + "\". " + SystemErrorText(c.code));
          },
          3);
      for (const std::string& name : names) {
        const std::string message = Convert(dir.File(name), dir.File(name), &batch);
        if (!message.empty()) reported.push_back(dir.File(name));
      }
      batch.Complete();
    }
    EXPECT_EQ(faults.Calls(c.call) >= c.nth, true) << "the fault was never reached";
    EXPECT_EQ(testing::Entries(dir.path()), names);  // no temporary file left
    int old_files = 0;
    for (const std::string& name : names) {
      const std::string now = ReadFile(dir.File(name));
      const bool failed =
          std::find(reported.begin(), reported.end(), dir.File(name)) != reported.end();
      EXPECT_TRUE(now == Program() || now == converted) << name << " is neither old nor new";
      // A file is old exactly when its failure was reported, except that a
      // failing folder flush comes after the files took their places.
      if (c.call == FileCall::kSyncFolder) {
        EXPECT_EQ(now, converted) << name;
      } else {
        EXPECT_EQ(now == Program(), failed) << name;
      }
      old_files += now == Program() ? 1 : 0;
    }
    EXPECT_EQ(reported.size(), c.failed);
    EXPECT_EQ(old_files, c.call == FileCall::kSyncFolder ? 0 : static_cast<int>(c.failed));
  }
}

}  // namespace
}  // namespace kvt7
