/*
 * Checks how file errors get their wording: a name is made absolute, a system text is trimmed, and
 * both are set into a fixed message. The name rules are tested per platform, because separators
 * and drives differ, while trimming and message formats share their tests. Write errors differ
 * from the others in keeping file and reason apart from what().
 */
#include "core/files/errors.h"
#include "core/files/paths.h"
#include "core/files/system_errors.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/test_support.h"

namespace kvt7 {
namespace {

#ifdef _WIN32
TEST(AbsoluteFileName, FoldsTheNameWithBothSeparators) {
  const std::string here = testing::NameOf(std::filesystem::current_path());
  // The first two characters are the drive, such as "C:". A name that starts with a single
  // separator has no drive of its own and takes the current one.
  const std::string drive = here.substr(0, 2);
  struct Case {
    std::string name, absolute;
  } const cases[] = {
      {"C:\\a\\b\\c.nc", "C:\\a\\b\\c.nc"}, {"C:/a/./b//c.nc", "C:\\a\\b\\c.nc"},
      {"C:\\a\\b\\../c.nc", "C:\\a\\c.nc"}, {"\\x.nc", drive + "\\x.nc"},
      {"./x/../y.nc", here + "\\y.nc"},     {"x/y.nc", here + "\\x\\y.nc"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsoluteFileName(c.name), c.absolute) << c.name;
}
#else
TEST(AbsoluteFileName, FoldsTheNameLexically) {
  // The expected values are built from the current folder at run time, so the test can be started
  // from anywhere.
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string name, absolute;
  } const cases[] = {
      {"/a/b/c.nc", "/a/b/c.nc"},
      {"/a/./b//c.nc", "/a/b/c.nc"},
      {"/a/b/../c.nc", "/a/c.nc"},
      {"/../c.nc", "/c.nc"},
      {"*.Tap", here + "/*.Tap"},
      {"./x/../y.nc", here + "/y.nc"},
      {"", here},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsoluteFileName(c.name), c.absolute) << c.name;
}
#endif

TEST(SystemErrorText, IsTrimmedAtTheEnd) {
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(TrimSystemText("Access is denied.\r\n"), "Access is denied");
  EXPECT_EQ(TrimSystemText("x. . \t"), "x");
  // A text made up only of trimmed characters ends up empty instead of keeping its last one.
  EXPECT_EQ(TrimSystemText("...\n"), "");
  EXPECT_EQ(TrimSystemText("ends!"), "ends!");
}

TEST(FileMessages, UseTheFixedFormats) {
#ifdef _WIN32
  const std::string name = "C:\\tmp\\a.nc";
#else
  const std::string name = "/tmp/a.nc";
#endif
  EXPECT_EQ(std::string(OpenError(name, "Is a directory").what()),
            "Cannot open file \"" + name + "\". Is a directory");
  EXPECT_EQ(std::string(CreateError(name, "Permission denied").what()),
            "Cannot create file \"" + name + "\". Permission denied");
  EXPECT_EQ(std::string(EWriteError().what()), "Stream write error");
  // A write failure keeps the window's text and carries the file and reason.
  const EWriteError write = WriteError(name, "No space left on device");
  // what() stays the same whether or not a file is known, so code that compares or shows it is not
  // affected by the added detail.
  EXPECT_EQ(std::string(write.what()), "Stream write error");
  EXPECT_EQ(write.detail(), "Cannot write file \"" + name + "\". No space left on device");
  // An error made without a name and a reason has an empty detail, which callers can use to tell
  // the two apart.
  EXPECT_EQ(EWriteError().detail(), "");
  EXPECT_EQ(std::string(EInvalidOperation().what()), "Text exceeds memo capacity");
}

}  // namespace
}  // namespace kvt7
