#include "core/text/encoding_detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "testing/test_support.h"

namespace kvt7 {
namespace {

using std::string_literals::operator""s;
using testing::Escaped;

struct Case {
  const char* name;
  std::string bytes;
  CodePage expected;
};

const Case kCases[] = {
    {"empty", "", CodePage::kGbk936},
    {"ascii", "G00 X0\r\nM30\r\n", CodePage::kGbk936},
    {"ascii controls and nul", "G0\t\x01\x7F\0X"s, CodePage::kGbk936},
    {"utf-8 comment", "G00 X0\r\n; \xE6\xB3\xA8\r\nM30", CodePage::kUtf8},
    {"utf-8 two, three and four bytes", "\xC2\xB0 \xE5\x88\x80 \xF0\x9F\x98\x80", CodePage::kUtf8},
    {"utf-8 at the limits", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
     CodePage::kUtf8},
    {"byte-order mark alone", "\xEF\xBB\xBF", CodePage::kUtf8},
    {"byte-order mark and ascii", "\xEF\xBB\xBFG00 X0\r\n", CodePage::kUtf8},
    {"byte-order mark before gbk", "\xEF\xBB\xBF; \xB5\xB6\xBE\xDF", CodePage::kUtf8},
    {"byte-order mark cut short", "\xEF\xBB", CodePage::kGbk936},
    {"byte-order mark not at the start", "G0\xEF\xBB\xBF", CodePage::kUtf8},
    {"gbk comment", "G00 X0\r\n(\xB5\xB6\xBE\xDF)\r\nM30", CodePage::kGbk936},
    {"gbk lead before a break", "; \xB5\r\n", CodePage::kGbk936},
    {"utf-8, then one gbk character", "; \xE6\xB3\xA8\r\n; \xB5\xB6", CodePage::kGbk936},
    {"utf-8 cut short at the end", "; \xE6\xB3", CodePage::kGbk936},
    {"utf-8 cut short by a break", "; \xE6\xB3\r\n", CodePage::kGbk936},
    {"lone continuation byte", "\x80", CodePage::kGbk936},
    {"overlong two bytes", "\xC0\x80", CodePage::kGbk936},
    {"overlong C1", "\xC1\xBF", CodePage::kGbk936},
    {"overlong three bytes", "\xE0\x9F\xBF", CodePage::kGbk936},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", CodePage::kGbk936},
    {"surrogate", "\xED\xA0\x80", CodePage::kGbk936},
    {"above U+10FFFF", "\xF4\x90\x80\x80", CodePage::kGbk936},
    {"F5", "\xF5\x80\x80\x80", CodePage::kGbk936},
    {"FF", "\xFF", CodePage::kGbk936},
    // The rule's known limit: GBK text whose bytes happen to be well-formed
    // UTF-8 ("注" is D7 A2 in GBK, U+05E2 in UTF-8).
    {"gbk that is also utf-8", "G00 X0 (\xD7\xA2)\r\n", CodePage::kUtf8},
};

TEST(DetectCodePage, Table) {
  for (const Case& c : kCases) {
    EXPECT_EQ(DetectCodePage(c.bytes), c.expected) << c.name << ": " << Escaped(c.bytes);
  }
}

// Fed in chunks of every size, and split in two at every place, the detector
// gives the whole-input answer; once it says it has decided, no later chunk
// changes the answer, and it says "all ASCII" exactly while it is.
TEST(CodePageDetector, GivesTheSameAnswerInChunksOfAnySize) {
  for (const Case& c : kCases) {
    const std::string_view bytes = c.bytes;
    for (std::size_t chunk = 1; chunk <= bytes.size() + 1; ++chunk) {
      CodePageDetector detector;
      bool decided = false;
      CodePage decided_as = CodePage::kSingleByte;
      for (std::size_t from = 0; from < bytes.size(); from += chunk) {
        detector.Feed(bytes.substr(from, chunk));
        const std::string_view seen = bytes.substr(0, from + chunk);
        EXPECT_EQ(detector.AllAscii(),
                  std::all_of(seen.begin(), seen.end(),
                              [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
            << c.name;
        if (decided) {
          EXPECT_EQ(detector.Result(), decided_as) << c.name << " changed its mind";
        }
        if (detector.Decided() && !decided) {
          decided = true;
          decided_as = detector.Result();
        }
      }
      EXPECT_EQ(detector.Result(), c.expected) << c.name << ", chunks of " << chunk;
    }
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      CodePageDetector detector;
      detector.Feed(bytes.substr(0, split));
      detector.Feed(bytes.substr(split));
      EXPECT_EQ(detector.Result(), c.expected) << c.name << ", split at " << split;
    }
  }
}

// The scan skips ASCII in blocks: a sequence at every place relative to the
// blocks, valid or not, must still be seen.
TEST(DetectCodePage, SequencesAtEveryOffsetInLongAscii) {
  for (std::size_t at = 0; at < 140; ++at) {
    std::string text(150, 'G');
    text.replace(at, 3, "\xE6\xB3\xA8");
    EXPECT_EQ(DetectCodePage(text), CodePage::kUtf8) << at;
    text[at + 2] = 'X';  // cut short
    EXPECT_EQ(DetectCodePage(text), CodePage::kGbk936) << at;
    text.replace(at, 3, "\xB5\xB6G");
    EXPECT_EQ(DetectCodePage(text), CodePage::kGbk936) << at;
  }
}

}  // namespace
}  // namespace kvt7
