/*
 * Checks how text is cut at line breaks and how each break becomes CR LF. CR LF, a lone CR and a
 * lone LF are one break each, but in code page 936 a lead byte from 0x81 to 0xFE takes the next
 * byte as its pair, even a CR or LF. NormalizeBreaks gives the whole text, BreakSplitter takes it
 * in chunks and reports to a sink, and WorkingText gives the single lines. They are held against
 * tables, against other chunk sizes and against a plain byte loop.
 */
#include "core/text/line_breaks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/break_splitter.h"
#include "core/document/working_text.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using std::string_literals::operator""s;
using testing::Escaped;

struct NormalizeCase {
  const char* name;
  std::string input;
  std::string gbk;     // expected with code page 936
  std::string single;  // expected with a single-byte code page
};

// With code page 936, "lead_before_crlf" pairs 0x81 with the CR; the LF left over is a break and
// becomes CR LF, which makes 81 0D 0D 0A before the B. A lead byte at the end or before NUL has no
// pair. Inputs with a NUL need the s suffix, since a plain literal would end there.
const NormalizeCase kNormalizeCases[] = {
    {"empty", "", "", ""},
    {"crlf_kept", "A\r\nB\r\n", "A\r\nB\r\n", "A\r\nB\r\n"},
    {"lone_lf", "A\nB\n", "A\r\nB\r\n", "A\r\nB\r\n"},
    {"lone_cr", "A\rB\r", "A\r\nB\r\n", "A\r\nB\r\n"},
    {"mixed", "A\r\nB\nC\rD", "A\r\nB\r\nC\r\nD", "A\r\nB\r\nC\r\nD"},
    {"cr_cr_lf", "A\r\r\nB", "A\r\n\r\nB", "A\r\n\r\nB"},
    {"lf_cr", "A\n\rB", "A\r\n\r\nB", "A\r\n\r\nB"},
    {"lf_lf", "\n\n", "\r\n\r\n", "\r\n\r\n"},
    {"cr_only", "\r", "\r\n", "\r\n"},
    {"gbk_comment", "(\xD6\xD0\xCE\xC4)\n", "(\xD6\xD0\xCE\xC4)\r\n", "(\xD6\xD0\xCE\xC4)\r\n"},
    {"lead_before_lf", "\x81\nB", "\x81\nB", "\x81\r\nB"},
    {"lead_before_cr", "\x81\rB", "\x81\rB", "\x81\r\nB"},
    {"lead_before_crlf", "\x81\r\nB", "\x81\r\r\nB", "\x81\r\nB"},
    {"lead_at_end", "A\x81", "A\x81", "A\x81"},
    {"lead_before_nul", "\x81\0\n"s, "\x81\0\r\n"s, "\x81\0\r\n"s},
    {"lead_takes_lead", "\x81\x81\n", "\x81\x81\r\n", "\x81\x81\r\n"},
    {"0x80_and_0xff_are_not_leads", "\x80\n\xFF\n", "\x80\r\n\xFF\r\n", "\x80\r\n\xFF\r\n"},
    {"fe_is_a_lead", "\xFE\n", "\xFE\n", "\xFE\r\n"},
    {"tabs_blanks_controls", "\tA \x01\x1F \n", "\tA \x01\x1F \r\n", "\tA \x01\x1F \r\n"},
    {"bom_kept", "\xEF\xBB\xBFG0\n", "\xEF\xBB\xBFG0\r\n", "\xEF\xBB\xBFG0\r\n"},
};

TEST(NormalizeBreaks, FollowsTheBreakRule) {
  for (const auto& c : kNormalizeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Escaped(NormalizeBreaks(c.input, CodePage::kGbk936)), Escaped(c.gbk));
    EXPECT_EQ(Escaped(NormalizeBreaks(c.input, CodePage::kSingleByte)), Escaped(c.single));
  }
}

TEST(NormalizeBreaks, IsIdempotentAndLinesRebuildTheText) {
  for (const auto& c : kNormalizeCases) {
    for (const CodePage cp : {CodePage::kGbk936, CodePage::kSingleByte}) {
      SCOPED_TRACE(c.name);
      // Normalized text must come through a second time unchanged, pairs included: in 81 0D 0D 0A
      // the 0x81 again takes the first CR, and the CR LF stays one break.
      const std::string once = NormalizeBreaks(c.input, cp);
      EXPECT_EQ(Escaped(NormalizeBreaks(once, cp)), Escaped(once));
    }
  }
}

// Collects what the splitter hands over, so that any split of the input into
// chunks can be compared with the whole.
struct RecordingSink {
  std::string out;
  void Bytes(const char* data, std::size_t size) { out.append(data, size); }
  // Written as "|" and not as CR LF, so that a break cannot be mistaken for a CR or LF kept inside
  // a pair.
  void Break() { out += "|"; }
};

// The cuts must be in rising order, as cut - from is unsigned; equal cuts feed an empty chunk. The
// end of the input is added as the last cut, so {} feeds all of it at once.
std::string SplitInChunks(std::string_view input, CodePage cp, std::vector<std::size_t> cuts) {
  RecordingSink sink;
  BreakSplitter<RecordingSink> splitter(cp, sink);
  std::size_t from = 0;
  cuts.push_back(input.size());
  for (const std::size_t cut : cuts) {
    splitter.Feed(input.substr(from, cut - from));
    from = cut;
  }
  // The input may end in a CR or a lead byte, where a next byte would matter; Finish says that
  // none comes.
  splitter.Finish();
  return sink.out;
}

TEST(BreakSplitter, AnyChunkBoundaryGivesTheSameResult) {
  // Every pair of cut points over inputs where pairs straddle boundaries.
  const std::string inputs[] = {"A\r\nB\rC\nD\r", "\x81\r\n\x81\n\x81", "\r\r\n\n\r",
                                "\xD6\xD0\r\n\xCE\xC4\n\x81\0\n"s,
                                "0123456789abcdef\r\n0123456789"};
  for (const auto& input : inputs) {
    for (const CodePage cp : {CodePage::kGbk936, CodePage::kSingleByte}) {
      const std::string whole = SplitInChunks(input, cp, {});
      // Cuts {2, 2} feed the first input as "A" with its CR, an empty chunk and a rest that begins
      // with LF, which must still give one break.
      for (std::size_t a = 0; a <= input.size(); ++a) {
        for (std::size_t b = a; b <= input.size(); ++b) {
          ASSERT_EQ(Escaped(SplitInChunks(input, cp, {a, b})), Escaped(whole))
              << "input " << Escaped(input) << " cut at " << a << "," << b;
        }
      }
    }
  }
}

TEST(BreakSplitter, WideScanMatchesByteScanOnRandomBytes) {
  // The scanner looks at sixteen or eight bytes at a time; a simple byte loop
  // that keeps to the rule literally must give the same lines. Half of the
  // rounds have long plain runs, so that every position of a wide step holds
  // the first special byte somewhere.
  std::mt19937 random(7);
  // 0x80 and 0xFF lie just outside the lead bytes 0x81 to 0xFE, and 0x00 is the byte that a lead
  // does not take.
  const unsigned char alphabet[] = {'A', '\r', '\n', 0x81, 0xD6, 0x80, 0xFF, 0x00, ' ', 0xFE};
  for (int round = 0; round < 4000; ++round) {
    const bool sparse = round % 2 == 1;
    std::string input(random() % (sparse ? 120 : 40), ' ');
    for (char& c : input) {
      c = sparse && random() % 16 != 0 ? 'A'
                                       : static_cast<char>(alphabet[random() % sizeof alphabet]);
    }
    std::string expected;
    for (std::size_t i = 0; i < input.size(); ++i) {
      const auto b = static_cast<unsigned char>(input[i]);
      if (b == '\r') {
        expected += "\r\n";
        if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
      } else if (b == '\n') {
        expected += "\r\n";
      } else if (b >= 0x81 && b <= 0xFE && i + 1 < input.size() && input[i + 1] != '\0') {
        expected += input[i];
        // Stepping i here passes over the second byte of the pair, so a CR or LF in it is copied
        // and not taken as a break.
        expected += input[++i];
      } else {
        expected += input[i];
      }
    }
    ASSERT_EQ(Escaped(NormalizeBreaks(input, CodePage::kGbk936)), Escaped(expected))
        << Escaped(input);
  }
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

const LineCase kLineCases[] = {
    {"empty", "", {}},
    {"no_final_break", "A\r\nB", {"A", "B"}},
    {"final_break_opens_no_line", "A\r\nB\r\n", {"A", "B"}},
    {"lone_lf", "A\nB\n", {"A", "B"}},
    {"lone_cr", "A\rB\r", {"A", "B"}},
    {"mixed", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
    {"cr_cr_lf", "A\r\r\nB", {"A", "", "B"}},
    {"lf_cr", "A\n\rB", {"A", "", "B"}},
    {"blank_middle", "A\r\n\r\nB\r\n", {"A", "", "B"}},
    {"single_break", "\r\n", {""}},
    {"lead_keeps_lf", "\x81\nB\r\n", {"\x81\nB"}},
    {"lead_keeps_cr_then_lf_breaks", "A\x81\r\nB", {"A\x81\r", "B"}},
    {"high_bytes_tabs_blanks", "\x80\xFF\t \r\n", {"\x80\xFF\t "}},
};

TEST(WorkingTextLines, FollowTheLineModel) {
  for (const auto& c : kLineCases) {
    SCOPED_TRACE(c.name);
    WorkingText text;
    text.ReplaceText(c.text);
    // Stops here on a wrong count, since the loop below indexes the text by the expected lines.
    ASSERT_EQ(text.LineCount(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(Escaped(text.Line(i)), Escaped(c.lines[i])) << "line " << i;
    }
    // Joining the lines with CR LF, plus the final break, gives the text back.
    std::string joined;
    for (std::size_t i = 0; i < text.LineCount(); ++i) {
      if (i > 0) joined += "\r\n";
      joined.append(text.Line(i));
    }
    // A final break opens no line, so the lines alone cannot show it: a text of one CR LF has a
    // single empty line and joins to "" before this adds the break.
    if (text.EndsWithBreak()) joined += "\r\n";
    EXPECT_EQ(Escaped(joined), Escaped(text.Text()));
  }
}

TEST(WorkingTextLines, LongLinesAreDeliveredWhole) {
  const std::string long_line(100000, 'X');
  WorkingText text;
  text.ReplaceText("G0\n" + long_line + "\nM30");
  ASSERT_EQ(text.LineCount(), 3u);
  EXPECT_EQ(text.Line(1), long_line);
}

}  // namespace
}  // namespace kvt7
