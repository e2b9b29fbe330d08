// The names of a replaced file: one with a second name (a hard link) keeps
// both, the window rewriting it in place and the converter refusing it, and
// one whose name is as long as the system allows is replaced like any other,
// so that the temporary file's name fits wherever the target's does.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/errors.h"
#include "testing/fault_file_system.h"
#include "core/files/file_io.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#ifdef _WIN32
// The system's code for an operation it does not offer, as the layer takes it.
constexpr int kUnsupported = ERROR_NOT_SUPPORTED;
#else
constexpr int kUnsupported = ENOTSUP;
#endif

namespace kvt7 {
namespace {

using testing::FaultFileSystem;
using testing::FileCall;
using testing::NativePath;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The window's save (rewrites in place where it must) and the converter's
// output (refuses there; cli/convert_file.cpp makes the same writer).
enum class Front { kWindow, kConverter };

std::string Save(Front front, const std::string& target, const std::string& bytes) {
  try {
    if (front == Front::kWindow) {
      kvt7::testing::WriteWholeFile(target, bytes);
    } else {
      SafeFileWriter writer(target, SafeFileWriter::NoTemporary::kFail);
      writer.Write(bytes);
      writer.Commit();
    }
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// The longest name a file may have: 255 bytes on Linux (85 Chinese
// characters of three bytes), 255 UTF-16 units on Windows.
std::string LongestName() {
  std::string name;
#ifdef _WIN32
  const int characters = 255;
#else
  const int characters = 85;
#endif
  for (int i = 0; i < characters; ++i) name += "\xE4\xB8\xAD";  // 中
  return name;
}

TEST(ReplacedFileNames, ASecondNameIsKeptOrRefusedAndTheLongestNameIsReplaced) {
  struct Case {
    std::string what;
    std::string name;
    bool second_name = false;
    bool named_temporary = false;  // no unnamed temporary file (as on Windows)
  };
  const std::vector<Case> cases = {
      {"a second name", "part.nc", true, false},
      {"a second name, named temporary file", "part.nc", true, true},
      {"the longest name", LongestName(), false, false},
      {"the longest name, named temporary file", LongestName(), false, true},
  };
  const std::string old_bytes = "G0 X1\r\nM30\r\n";
  const std::string new_bytes = "G0 X1\r\nM301\r\nG04P500\r\nM30\r\n";
  for (const Case& c : cases) {
    for (const Front front : {Front::kWindow, Front::kConverter}) {
      SCOPED_TRACE(c.what + (front == Front::kWindow ? ", the window" : ", the converter"));
      TempDir dir;
      const std::string target = dir.File(c.name);
      const std::string other = dir.File("other.nc");
      WriteFile(target, old_bytes);
      if (c.second_name) std::filesystem::create_hard_link(NativePath(target), NativePath(other));
      FaultFileSystem faults;
      ScopedFileSystem active(faults);
      if (c.named_temporary) {
        faults.FailAt(FileCall::kCreateUnnamedTemporary, 1, kUnsupported, INT_MAX / 2);
      }
      const bool refused = front == Front::kConverter && c.second_name;
      EXPECT_EQ(Save(front, target, new_bytes),
                refused ? "Cannot create file \"" + target + "\". " + HardLinksReason(2) : "");
      EXPECT_EQ(ReadFile(target), refused ? old_bytes : new_bytes);
      if (c.second_name) {
        EXPECT_EQ(ReadFile(other), ReadFile(target)) << "the names were split";
#ifndef _WIN32
        // (The C++ library of mingw counts one name for every file.)
        EXPECT_EQ(std::filesystem::hard_link_count(NativePath(target)), 2u);
#endif
      }
      // No temporary file is left behind.
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
      }
      EXPECT_EQ(entries, c.second_name ? 2u : 1u);
    }
  }
}

}  // namespace
}  // namespace kvt7
