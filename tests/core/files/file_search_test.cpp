/*
 * Checks the search that decides whether a name, with or without wildcards, stands for a file.
 * Matching is tested on plain strings first; the fixture then moves into a temporary folder, so
 * relative names and patterns meet known entries.
 */
#include "core/files/file_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::TempDir;
using testing::WriteFile;

// A star may stand for nothing, so "*.Tap" takes ".Tap", while a question mark needs exactly one
// character. The whole name must match: "aXXbYY" fails for want of a final c. Brackets are
// ordinary characters, not a set.
TEST(WildcardMatch, StarQuestionAndLetterCase) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } const cases[] = {
      {"*.Tap", "part.tap", true},
      {"*.Tap", "PART.TAP", true},
      {"*.Tap", "part.tape", false},
      {"*.Tap", ".Tap", true},
      {"p?rt.nc", "part.nc", true},
      {"p?rt.nc", "prt.nc", false},
      {"*", "x", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"[1].nc", "[1].nc", true},
      {"*[1].nc", "1.nc", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

class FileNameExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current folder belongs to the whole process, so it is saved before the change and
    // restored in TearDown. That runs before dir_ is destroyed, and Windows does not remove a
    // folder that is still current.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  TempDir dir_;
  std::filesystem::path old_cwd_;
};

TEST_F(FileNameExistsTest, FilesFoldersAndPatterns) {
  WriteFile("b.TAP", "G0");
  std::filesystem::create_directory("a.tap");  // a folder that sorts before the file
  std::filesystem::create_directory("sub");
  WriteFile("sub/x.nc", "G0");
  WriteFile("sub/y.nc", "G0");
  struct Case {
    std::string name;
    bool exists;
  } const cases[] = {
      {"b.TAP", true},
#ifdef _WIN32
      {"b.tap", true},  // the file system ignores letter case
      {"sub\\*.nc", true},
      {"sub\\", false},
      {"s*\\x.nc", false},
#else
      {"b.tap", false},  // a name without wildcards is looked up as it is
#endif
      {dir_.File("b.TAP"), true},
      {"sub", false},
      {"sub/", false},
      {"missing.nc", false},
      {"", false},
      {"*.Tap", false},  // first match "a.tap" is a folder
      {"b.*", true},
      {"sub/*.nc", true},
      {"sub/?.NC", true},
      {"s*/x.nc", false},  // wildcards only in the last component
      {"*.Nc", false},
      {dir_.File("sub/*"), true},
  };
  // Only the first match counts: "*.Tap" finds the folder "a.tap" and is false, although b.TAP
  // would match too.
  for (const auto& c : cases) EXPECT_EQ(FileNameExists(c.name), c.exists) << c.name;
}

TEST_F(FileNameExistsTest, FirstMatchIsInByteOrder) {
  // The files are created in neither byte order nor alphabetical order, so the expected result
  // cannot come from creation order.
  WriteFile("b.tap", "G0");
  WriteFile("C.tap", "G0");
  WriteFile("a.tap", "G0");
  EXPECT_EQ(FirstMatch(".", "*.TAP"), "C.tap");  // "C" sorts before "a" and "b"
  // An empty result stands both for no match and for a folder that does not exist.
  EXPECT_EQ(FirstMatch(".", "*.nc"), "");
  EXPECT_EQ(FirstMatch("no-such-folder", "*"), "");
}

}  // namespace
}  // namespace kvt7
