#include "core/text/number_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kvt7 {
namespace {

struct FieldCase {
  std::string text;
  const char* start_line;  // normalised with the start-line default 1
  const char* dwell;       // normalised with the dwell default 500
};

const FieldCase kFieldCases[] = {
    {"", "1", "500"},
    {"  12", "12", "12"},
    {"12 ", "1", "500"},
    {"+7", "7", "7"},
    {"007", "7", "7"},
    {"-0", "0", "0"},
    {"-3", "-3", "-3"},
    {"$1A", "26", "26"},
    {"x1a", "26", "26"},
    {"X1A", "26", "26"},
    {"0x1a", "26", "26"},
    {"0X1A", "26", "26"},
    {"-0x10", "-16", "-16"},
    {"$FFFFFFFF", "-1", "-1"},
    {"$100000000", "1", "500"},
    {"$000000001", "1", "1"},  // leading zeros are not significant digits
    {"$80000000", "-2147483648", "-2147483648"},
    {"-$80000000", "-2147483648", "-2147483648"},
    {"-$FFFFFFFF", "1", "1"},
    {"2147483647", "2147483647", "2147483647"},
    {"2147483648", "1", "500"},
    {"-2147483648", "-2147483648", "-2147483648"},
    {"-2147483649", "1", "500"},
    {"99999999999999999999", "1", "500"},
    {"1.5", "1", "500"},
    {"1e3", "1", "500"},
    {"abc", "1", "500"},
    {"12abc", "1", "500"},
    {"- 5", "1", "500"},
    {"--5", "1", "500"},
    {"+-5", "1", "500"},
    {"\t5", "1", "500"},
    {"   ", "1", "500"},
    {"-", "1", "500"},
    {"$", "1", "500"},
    {"0x", "1", "500"},
    {"-x", "1", "500"},
    {"$G", "1", "500"},
    {"0x-5", "1", "500"},
    {"08", "8", "8"},  // never octal
    {"0", "0", "0"},
    {"\xA3\xB1", "1", "500"},  // a full-width digit
    {"\xA1\xA1"
     "5",
     "1", "500"},  // a full-width space
    {"5\n", "1", "500"},
};

TEST(NumberText, NormalisesFieldsByTheRule) {
  for (const auto& c : kFieldCases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(NormalizeNumberText(c.text, 1), c.start_line);
    EXPECT_EQ(NormalizeNumberText(c.text, 500), c.dwell);
    // A normalised field stays as it is.
    EXPECT_EQ(NormalizeNumberText(NormalizeNumberText(c.text, 500), 500), c.dwell);
  }
}

// The optional form says whether the text is a number at all: exactly the
// cases where the two defaults play no part.
TEST(NumberText, TryParseTellsNumbersFromOtherTexts) {
  for (const auto& c : kFieldCases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const std::optional<std::int32_t> value = TryParseNumberText(c.text);
    if (std::string(c.start_line) == c.dwell) {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(FormatNumberText(*value), c.dwell);
    } else {
      EXPECT_FALSE(value.has_value()) << *value;
    }
  }
}

TEST(NumberText, FormatsPlainDecimal) {
  EXPECT_EQ(FormatNumberText(0), "0");
  EXPECT_EQ(FormatNumberText(-1), "-1");
  EXPECT_EQ(FormatNumberText(2147483647), "2147483647");
  EXPECT_EQ(FormatNumberText(-2147483647 - 1), "-2147483648");
}

}  // namespace
}  // namespace kvt7
