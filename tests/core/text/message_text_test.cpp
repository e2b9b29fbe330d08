#include "core/text/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kvt7 {
namespace {

TEST(ErrorBoxText, AddsAFullStopAfterCharactersAboveThePeriod) {
  struct Case {
    std::string message, shown;
  } const cases[] = {
      {"Stream write error", "Stream write error."},
      {"Cannot open file \"/a/b.nc\". No such file or directory",
       "Cannot open file \"/a/b.nc\". No such file or directory."},
      {"ends with a digit 7", "ends with a digit 7."},
      {"path/", "path/."},
      {"what?", "what?."},
      {"colon:", "colon:."},
      {"already.", "already."},
      {"shout!", "shout!"},
      {"(paren)", "(paren)"},
      {"space ", "space "},
      {"break\r\n", "break\r\n"},
      {"minus-", "minus-"},
      {"\xCE\xC4\xBC\xFE", "\xCE\xC4\xBC\xFE."},                  // a Chinese word
      {"\xA1\xA3", "\xA1\xA3."},                                  // the Chinese full stop
      {"\xB4\xED\xCE\xF3\xA3\xA1", "\xB4\xED\xCE\xF3\xA3\xA1."},  // ends in a full-width "!"
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorBoxText(c.message, CodePage::kGbk936), c.shown) << c.message;
  }
}

TEST(ErrorBoxText, LooksAtTheLeadByteOfADoubleByteCharacter) {
  // "\x81!" is one character whose lead byte is above "."; in a single-byte
  // code page the last character is "!" alone.
  EXPECT_EQ(ErrorBoxText("x\x81!", CodePage::kGbk936), "x\x81!.");
  EXPECT_EQ(ErrorBoxText("x\x81!", CodePage::kSingleByte), "x\x81!");
  // A lead byte that ends the message stands alone.
  EXPECT_EQ(ErrorBoxText("ab\x81", CodePage::kGbk936), "ab\x81.");
}

}  // namespace
}  // namespace kvt7
