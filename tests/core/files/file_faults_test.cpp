// Failures of the system in the middle of a load or a save, injected through
// the file layer: each ends with its message, the text and the target as they
// were (or the new target whole), and no temporary file left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/files/errors.h"
#include "core/files/system_errors.h"
#include "testing/fault_file_system.h"
#include "core/files/file_search.h"
#include "core/document/working_text.h"
#include "tests/fault_rows.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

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

TEST(FileFaults, EverySaveFailureKeepsTheTargetOldOrNewAndLeavesNoTemporary) {
  FaultFileSystem faults;
  ScopedFileSystem active(faults);
  for (const SaveFault& row : testing::SaveFaults()) {
    SCOPED_TRACE(testing::RowName(row));
    TempDir dir;
    const std::string target = dir.File("part.nc");
    if (!row.new_target) WriteFile(target, "old\r\n");
    // Longer than the old bytes: a rewrite in place grows the file.
    const std::string new_bytes = "new, longer\r\n";
    WorkingText text;
    text.ReplaceText(new_bytes);
    testing::Arm(faults, row);
    std::string message;
    try {
      kvt7::testing::SaveToFile(text, target);
    } catch (const Exception& e) {
      message = e.what();
    }
    EXPECT_GE(faults.Injected(), 1) << "the fault was never reached";
    EXPECT_EQ(message, testing::SaveMessage(row.message, target, row.code));
    EXPECT_EQ(text.Text(), new_bytes);
    if (row.outcome == Outcome::kAbsent) {
      EXPECT_EQ(testing::Entries(dir.path()), std::vector<std::string>{});
    } else {
      EXPECT_EQ(testing::Entries(dir.path()), std::vector<std::string>{"part.nc"});
      EXPECT_EQ(ReadFile(target), row.outcome == Outcome::kOld ? "old\r\n" : new_bytes);
    }
  }
}

TEST(FileFaults, LoadFailuresNameTheFileAndKeepTheText) {
  struct Case {
    FileCall call;
    int code;
    std::string verb;  // "" when the load succeeds
  } const cases[] = {
      {FileCall::kOpenRead, EIO, "open"}, {FileCall::kOpenRead, EACCES, "open"},
      {FileCall::kOpenRead, EINTR, ""},   {FileCall::kRead, EIO, "read"},
      {FileCall::kRead, EINTR, ""},       {FileCall::kStat, EIO, "read"},
      {FileCall::kClose, EIO, ""},  // the bytes were read whole
  };
  TempDir dir;
  const std::string file = dir.File("part.nc");
  WriteFile(file, "G1\nG2\n");
  FaultFileSystem faults;
  ScopedFileSystem active(faults);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FileCallName(c.call)) + " " + SystemErrorText(c.code));
    WorkingText text;
    text.ReplaceText("kept");
    faults.Reset();
    faults.FailAt(c.call, 1, c.code);
    std::string message;
    try {
      kvt7::testing::LoadFromFile(text, file);
    } catch (const Exception& e) {
      message = e.what();
    }
    EXPECT_EQ(faults.Injected(), 1);
    if (c.verb.empty()) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(text.Text(), "G1\r\nG2\r\n");
    } else {
      EXPECT_EQ(message, "Cannot " + c.verb + " file \"" + file + "\". " + SystemErrorText(c.code));
      EXPECT_EQ(text.Text(), "kept");
    }
  }
}

// The Open command looks the dialog's name up before it loads it: a name
// whose folder cannot be listed, or whose match cannot be looked at, is
// reported as missing (the window then asks for another file) instead of
// being loaded; an interrupted call is repeated.
TEST(FileFaults, SearchFailuresReportTheFileAsMissing) {
  struct Case {
    FileCall call;
    int code;
    std::string name;
    bool exists;
  } const cases[] = {
      {FileCall::kListFolder, EIO, "sub/*.nc", false},
      {FileCall::kListFolder, EACCES, "sub/*.nc", false},
      {FileCall::kListFolder, EINTR, "sub/*.nc", true},
      {FileCall::kStatPath, EIO, "sub/*.nc", false},  // the match found
      {FileCall::kStatPath, EACCES, "sub/part.nc", false},
      {FileCall::kStatPath, EINTR, "sub/part.nc", true},
  };
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  WriteFile(dir.File("sub/part.nc"), "G1\n");
  FaultFileSystem faults;
  ScopedFileSystem active(faults);
  for (const Case& c : cases) {
    const std::string name = dir.File(c.name);
    SCOPED_TRACE(std::string(FileCallName(c.call)) + " " + SystemErrorText(c.code) + " " + c.name);
    faults.Reset();
    ASSERT_TRUE(FileNameExists(name));
    faults.Reset();
    faults.FailAt(c.call, 1, c.code);
    EXPECT_EQ(FileNameExists(name), c.exists);
    EXPECT_EQ(faults.Injected(), 1);
  }
}

TEST(FileFaults, FileChangedWhileLoadingIsRefusedOrReadAsItWas) {
  struct Case {
    std::string how;
    std::string message;  // "" when the old bytes are loaded whole
  } const cases[] = {
      {"truncated", "It changed while it was read"},
      {"grown", "It changed while it was read"},
      {"rewritten", "It changed while it was read"},
      {"replaced", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TempDir dir;
    const std::string file = dir.File("part.nc");
    WriteFile(file, "G1\nG2\n");
    FaultFileSystem faults;
    faults.before_call = [&](FileCall call) {
      if (call == FileCall::kRead && faults.Calls(FileCall::kRead) == 0) {
        testing::ChangeAfterAPause(file, c.how, 4);
      }
    };
    ScopedFileSystem active(faults);
    WorkingText text;
    text.ReplaceText("kept");
    std::string message;
    try {
      kvt7::testing::LoadFromFile(text, file);
    } catch (const EReadError& e) {
      message = e.what();
    }
    if (c.message.empty()) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(text.Text(), "G1\r\nG2\r\n");
    } else {
      EXPECT_EQ(message, "Cannot read file \"" + file + "\". " + c.message);
      EXPECT_EQ(text.Text(), "kept");
    }
  }
}

}  // namespace
}  // namespace kvt7
