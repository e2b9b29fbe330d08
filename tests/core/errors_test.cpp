/*
 * Checks the helpers behind file error messages as pure string work: names are made absolute,
 * system texts lose their ending, and messages join both in fixed wording.
 */
#include "core/errors.h"

#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include <string>

namespace kvt7 {
namespace {

TEST(AbsoluteFileName, FoldsTheNameLexically) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd;
  // None of these files has to exist, since ".." just drops the component before it. At the root
  // there is nothing to drop, so "/../c.nc" gives "/c.nc"; an empty name gives the current folder.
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

// Dots, blanks and breaks are removed in any mix, so "x. . \t" shrinks to "x"; "!" is kept.
TEST(SystemErrorText, IsTrimmedAtTheEnd) {
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(TrimSystemText("Access is denied.\r\n"), "Access is denied");
  EXPECT_EQ(TrimSystemText("x. . \t"), "x");
  EXPECT_EQ(TrimSystemText("...\n"), "");
  EXPECT_EQ(TrimSystemText("ends!"), "ends!");
}

TEST(FileMessages, UseTheFixedFormats) {
  EXPECT_EQ(std::string(OpenError("/tmp/a.nc", "Is a directory").what()),
            "Cannot open file \"/tmp/a.nc\". Is a directory");
  EXPECT_EQ(std::string(CreateError("/tmp/a.nc", "Permission denied").what()),
            "Cannot create file \"/tmp/a.nc\". Permission denied");
  EXPECT_EQ(std::string(EWriteError().what()), "Stream write error");
  EXPECT_EQ(std::string(EInvalidOperation().what()), "Text exceeds memo capacity");
}

}  // namespace
}  // namespace kvt7
