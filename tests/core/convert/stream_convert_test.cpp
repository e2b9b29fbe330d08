#include "core/convert/stream_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/document/working_text.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using std::string_literals::operator""s;
using testing::Escaped;

// What the window holds and exports after loading `input` and processing it:
// the converted text replaces the working text, breaks normalised again.
std::string WholeText(const std::string& input, const TStepSettings& settings, CodePage cp) {
  WorkingText text(cp);
  text.ReplaceText(input);
  text.ReplaceText(ConvertToSingleStep(text, settings));
  return std::string(text.Text());
}

std::string Streamed(const std::string& input, const TStepSettings& settings, CodePage cp,
                     std::size_t chunk, std::size_t buffer) {
  std::string out;
  StreamConverter converter(
      settings, cp, [&](std::string_view piece) { out.append(piece); }, buffer);
  for (std::size_t from = 0; from < input.size(); from += chunk) {
    EXPECT_EQ(converter.Feed(std::string_view(input).substr(from, chunk)), std::string::npos);
  }
  converter.Finish();
  return out;
}

TEST(StreamConverter, MatchesTheWholeTextConversionAtEveryChunkSize) {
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
    for (const CodePage cp : {CodePage::kGbk936, CodePage::kSingleByte, CodePage::kUtf8}) {
      const std::string expected = WholeText(input, settings, cp);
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
    for (char& c : input) c = alphabet[random() % (sizeof alphabet - 1)];
    const std::size_t chunk = 1 + random() % 17;
    ASSERT_EQ(Escaped(Streamed(input, TStepSettings{}, CodePage::kGbk936, chunk, 64)),
              Escaped(WholeText(input, TStepSettings{}, CodePage::kGbk936)));
  }
}

TEST(StreamConverter, LeadByteEndingTheInputTakesTheCrOfItsBreak) {
  // Replacing the working text with the converted one pairs the lone lead
  // byte with the CR that the conversion put after it. Without lead bytes
  // nothing changes.
  const std::string block = "M301\r\nG04P500\r\n";
  struct Case {
    std::string input, start, gbk, single;
  } const cases[] = {
      {"G0\r\n\xB5", "1", "G0\r\n" + block + "\xB5\r\r\n" + block,
       "G0\r\n" + block + "\xB5\r\n" + block},
      {"\xB5", "1", "\xB5\r\r\n" + block, "\xB5\r\n" + block},
      {"\xB5", "9", "\xB5\r\r\n", "\xB5\r\n"},
      {"A\xB5\xB5", "1", "A\xB5\xB5\r\n" + block, "A\xB5\xB5\r\n" + block},
  };
  for (const auto& c : cases) {
    TStepSettings settings;
    settings.StartLineText = c.start;
    for (std::size_t chunk = 1; chunk <= c.input.size(); ++chunk) {
      EXPECT_EQ(Escaped(Streamed(c.input, settings, CodePage::kGbk936, chunk, 64)), Escaped(c.gbk))
          << Escaped(c.input) << " chunk " << chunk;
    }
    EXPECT_EQ(Escaped(WholeText(c.input, settings, CodePage::kGbk936)), Escaped(c.gbk));
    EXPECT_EQ(Escaped(Streamed(c.input, settings, CodePage::kSingleByte, 1, 64)),
              Escaped(c.single));
  }
}

TEST(StreamConverter, StepBlockGoesThroughTheBreakRuleAsInTheWindow) {
  // The dwell text is written as it stands, and the window's text then runs
  // the block through the break rule: a dwell that ends with a lead byte or
  // holds a break must come out of the stream the same way.
  TStepSettings settings;
  settings.DwellText = "\xFD";
  EXPECT_EQ(Escaped(Streamed("A", settings, CodePage::kGbk936, 1, 64)),
            Escaped("A\r\nM301\r\nG04P\xFD\r\r\n"));
  EXPECT_EQ(Escaped(Streamed("A", settings, CodePage::kSingleByte, 1, 64)),
            Escaped("A\r\nM301\r\nG04P\xFD\r\n"));

  const std::string dwells[] = {"\xFD",   "5\r",     "5\n",       "\n5",         "\x81\r\n",
                                "\r\n\r", "\x81\0"s, "5\xB5\xB5", "\xB5\xB5\xB5"};
  for (const std::string& dwell : dwells) {
    settings.DwellText = dwell;
    for (const CodePage cp : {CodePage::kGbk936, CodePage::kSingleByte}) {
      const std::string input = "G0\r\n\xB5\xB5\nM30";
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{4}, input.size()}) {
        EXPECT_EQ(Escaped(Streamed(input, settings, cp, chunk, 64)),
                  Escaped(WholeText(input, settings, cp)))
            << "dwell " << Escaped(dwell) << " chunk " << chunk;
      }
    }
  }
}

// An ASCII beginning converted before the code page is known gives the same
// bytes as converting the whole input in the code page decided afterwards.
// A dwell that ends with a lead byte shows that a block written after the
// change goes through the new code page's rule.
TEST(StreamConverter, CodePageSetAfterAnAsciiBeginning) {
  struct Beginning {
    std::string bytes, dwell;
  } const beginnings[] = {{"G0\r\nG1\r", "500"}, {"G0 X1", "500"}, {"G0 X1", "\xFD"}};
  const std::string rests[] = {"\nG2\r\n", "\n; \xE6\xB3\xA8\r\nM30", "; \xB5\nM30\xB5"};
  for (const Beginning& beginning : beginnings) {
    TStepSettings settings;
    settings.DwellText = beginning.dwell;
    for (const std::string& rest : rests) {
      for (const CodePage cp : {CodePage::kGbk936, CodePage::kSingleByte, CodePage::kUtf8}) {
        for (const CodePage first : {CodePage::kGbk936, CodePage::kUtf8}) {
          std::string out;
          StreamConverter converter(
              settings, first, [&](std::string_view piece) { out.append(piece); }, 64);
          converter.Feed(beginning.bytes);
          converter.SetCodePage(cp);
          converter.Feed(rest);
          converter.Finish();
          EXPECT_EQ(Escaped(out), Escaped(WholeText(beginning.bytes + rest, settings, cp)))
              << Escaped(beginning.bytes) << Escaped(rest) << " dwell " << Escaped(beginning.dwell);
        }
      }
    }
  }
}

TEST(StreamConverter, ReportsTheOffsetOfANulByte) {
  StreamConverter converter(TStepSettings{}, CodePage::kGbk936, [](std::string_view) {});
  EXPECT_EQ(converter.Feed("G0\r\n"), std::string::npos);
  EXPECT_EQ(converter.Feed("G1\0"s), 6u);
}

}  // namespace
}  // namespace kvt7
