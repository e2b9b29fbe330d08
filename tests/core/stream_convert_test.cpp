/*
 * Checks that StreamConverter, fed its input in pieces, gives the same bytes as
 * ConvertToSingleStep on the whole text. WholeText makes the reference and Streamed the candidate,
 * compared over fixed and random inputs; a last case covers the offset reported for a NUL byte.
 */
#include "core/stream_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/working_text.h"
#include "test_support.h"

namespace kvt7 {
namespace {

using std::string_literals::operator""s;
using testing::Escaped;

std::string WholeText(const std::string& input, const TStepSettings& settings, CodePage cp) {
  WorkingText text(cp);
  text.ReplaceText(input);
  return ConvertToSingleStep(text, settings);
}

// `chunk` must be at least 1, or the loop never advances; substr shortens the last piece.
std::string Streamed(const std::string& input, const TStepSettings& settings, CodePage cp,
                     std::size_t chunk, std::size_t buffer) {
  std::string out;
  StreamConverter converter(settings, cp, [&](std::string_view piece) { out.append(piece); },
                            buffer);
  for (std::size_t from = 0; from < input.size(); from += chunk) {
    EXPECT_EQ(converter.Feed(std::string_view(input).substr(from, chunk)), std::string::npos);
  }
  converter.Finish();
  return out;
}

TEST(StreamConverter, MatchesTheWholeTextConversionAtEveryChunkSize) {
  // With GBK a lead byte such as 0x81 takes even a following CR or LF as its trail, so a pair can
  // straddle two pieces.
  const std::string inputs[] = {
      "",
      "M30",
      "A\r\nB\r\n",
      "A\nB\rC\r\nD",
      "\r\r\n\n\r",
      "\x81\r\n\x81\n\x81",
      "(\xD6\xD0\xCE\xC4)\r\nG0 X1\n(\xB5\xB6)\rM30\r\n",
      std::string(300, 'X') + "\r\n" + std::string(70, 'Y'),  // lines longer than the buffer
  };
  TStepSettings settings;
  settings.StartLineText = "2";
  for (const auto& input : inputs) {
    for (const CodePage cp : {CodePage::kGbk936, CodePage::kSingleByte}) {
      const std::string expected = WholeText(input, settings, cp);
      // The largest chunk exceeds the input, which then goes in as one piece; an empty input
      // reaches Finish without any Feed.
      for (std::size_t chunk = 1; chunk <= input.size() + 1; ++chunk) {
        ASSERT_EQ(Escaped(Streamed(input, settings, cp, chunk, 64)), Escaped(expected))
            << "input " << Escaped(input) << " chunk " << chunk;
      }
    }
  }
}

TEST(StreamConverter, MatchesOnRandomInput) {
  std::mt19937 random(11);
  const char alphabet[] = "AB \r\n\x81\xD6\x80\xFF";
  for (int round = 0; round < 500; ++round) {
    std::string input(random() % 200, ' ');
    // The `- 1` leaves out the literal's closing NUL, which Feed would report instead of returning
    // npos.
    for (char& c : input) c = alphabet[random() % (sizeof alphabet - 1)];
    const std::size_t chunk = 1 + random() % 17;
    ASSERT_EQ(Escaped(Streamed(input, TStepSettings{}, CodePage::kGbk936, chunk, 64)),
              Escaped(WholeText(input, TStepSettings{}, CodePage::kGbk936)));
  }
}

TEST(StreamConverter, ReportsTheOffsetOfANulByte) {
  StreamConverter converter(TStepSettings{}, CodePage::kGbk936, [](std::string_view) {});
  EXPECT_EQ(converter.Feed("G0\r\n"), std::string::npos);
  // The offset counts from the first Feed: 4 bytes before, plus index 2 here, is 6.
  EXPECT_EQ(converter.Feed("G1\0"s), 6u);
}

}  // namespace
}  // namespace kvt7
