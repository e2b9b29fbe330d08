/*
 * Checks how GcodeSpans cuts a row into coloured spans, for whole rows and for windows [from, to)
 * of them. A table of rows, each with a code page and its expected spans, drives two parameterised
 * tests: one compares readable strings, the other compares each window with the whole row's spans
 * clipped to it. The plain tests after them cover a row of thousands of bytes, a comment opened
 * far before the window, and a caller whose buffer is smaller than the number of spans.
 */
#include "ui/gcode/gcode_spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/text/utf8.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::Escaped;

// A span as "kind:bytes", the bytes escaped: G, M, A (axis and arc), F (feed,
// speed, tool), N, C (comment), % and S (step block row).
std::string Show(std::string_view row, const GcodeSpan& span) {
  // Indexed by the numeric value of the span's kind, so the letters must stay in the order of the
  // enumerators: value 2 gives 'A'.
  static const char kKinds[] = "GMAFNC%S";
  std::string out(1, kKinds[static_cast<int>(span.kind)]);
  out += ':';
  out += Escaped(row.substr(span.start, span.length));
  return out;
}

// Offsets count bytes of the whole row, also when from is not 0, so Show cuts its text from row
// and not from the window.
std::vector<std::string> SpansOf(std::string_view row, std::size_t from, std::size_t to,
                                 CodePage cp) {
  // One slot per byte and one more: non-empty spans that do not overlap cannot fill it, and an
  // empty row still gets a real buffer.
  std::vector<GcodeSpan> buffer(row.size() + 1);
  const std::size_t n = GcodeSpans(row, from, to, cp, buffer.data(), buffer.size());
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < n; ++i) shown.push_back(Show(row, buffer[i]));
  return shown;
}

// Which offsets of the row start a character, read from the row's start.
std::vector<bool> CharStarts(std::string_view row, CodePage cp) {
  // Starts with every offset true, the row's end included; the loop then clears the inner bytes of
  // each character.
  std::vector<bool> starts(row.size() + 1, true);
  const auto* p = reinterpret_cast<const unsigned char*>(row.data());
  for (std::size_t i = 0; i < row.size();) {
    std::size_t length = 1;
    // A lead byte that is last in the row, or followed by a zero byte, counts as a character of
    // its own.
    if (cp == CodePage::kGbk936 && IsLeadByte(cp, p[i]) && i + 1 < row.size() && p[i + 1] != 0) {
      length = 2;
    } else if (cp == CodePage::kUtf8) {
      // A result below 1 is taken as one byte, so the loop always moves on.
      length = static_cast<std::size_t>(std::max(1, Utf8SequenceAt(p + i, p + row.size())));
    }
    // A three-byte character at offset 0 clears offsets 1 and 2; offset 3 stays a start.
    for (std::size_t k = 1; k < length; ++k) starts[i + k] = false;
    i += length;
  }
  return starts;
}

struct SpanCase {
  const char* name;
  CodePage cp;
  std::string row;
  std::vector<std::string> spans;
};

// Bytes that get no colour do not appear in the expected spans. The rows with \r show the pairing
// rule: after a plain 'a' it ends the comment, but after \x81 in GBK it is that character's second
// byte and the comment runs on.
const SpanCase kSpanCases[] = {
    {"words",
     CodePage::kGbk936,
     "N10 G1 X-1.5 Y.5 F1200. S800 T2",
     {"N:N10", "G:G1", "A:X-1.5", "A:Y.5", "F:F1200.", "F:S800", "F:T2"}},
    {"lower_case_without_spaces",
     CodePage::kGbk936,
     "g1x10y+5z-.5",
     {"G:g1", "A:x10", "A:y+5", "A:z-.5"}},
    {"every_axis_and_arc_letter",
     CodePage::kGbk936,
     "X1Y1Z1A1B1C1U1V1W1I1J1K1R1",
     {"A:X1", "A:Y1", "A:Z1", "A:A1", "A:B1", "A:C1", "A:U1", "A:V1", "A:W1", "A:I1", "A:J1",
      "A:K1", "A:R1"}},
    {"other_addresses_not_coloured", CodePage::kGbk936, "O100 P5 Q1 G2", {"G:G2"}},
    {"letter_without_number", CodePage::kGbk936, "X Y- Z. G", {}},
    {"letters_of_a_name_are_no_words", CodePage::kGbk936, "MSG X1 GOTO10", {"A:X1"}},
    {"tool_then_m_word", CodePage::kGbk936, "T2M6", {"F:T2", "M:M6"}},
    {"parenthesis_comment",
     CodePage::kGbk936,
     "G0X1(cut X2)Y2",
     {"G:G0", "A:X1", "C:(cut X2)", "A:Y2"}},
    {"unclosed_comment_to_end", CodePage::kGbk936, "G1 (X10", {"G:G1", "C:(X10"}},
    {"semicolon_comment", CodePage::kGbk936, "G1 ; X10 (a)", {"G:G1", "C:; X10 (a)"}},
    {"lone_breaks_end_comments",
     CodePage::kGbk936,
     "(a\rX1;b\nY2",
     {"C:(a", "A:X1", "C:;b", "A:Y2"}},
    {"percent_row", CodePage::kGbk936, "  %O100 X1", {"%:  %O100 X1"}},
    {"percent_not_first", CodePage::kGbk936, "X1 %", {"A:X1"}},
    {"step_row_m3", CodePage::kGbk936, "M301", {"S:M301"}},
    {"step_row_m4", CodePage::kGbk936, "M416", {"S:M416"}},
    {"step_row_dwell", CodePage::kGbk936, "G04P500", {"S:G04P500"}},
    // Rows that removal never takes away are not painted as block rows.
    {"empty_dwell_is_a_word", CodePage::kGbk936, "G04P", {"G:G04"}},
    {"dwell_with_leading_zero_is_words", CodePage::kGbk936, "G04P007", {"G:G04"}},
    {"no_such_port_is_a_word", CodePage::kGbk936, "M399", {"M:M399"}},
    {"step_row_negative_dwell", CodePage::kGbk936, "G04P-5", {"S:G04P-5"}},
    {"m3_alone_is_a_word", CodePage::kGbk936, "M3", {"M:M3"}},
    {"m3_with_three_digits_is_a_word", CodePage::kGbk936, "M3011", {"M:M3011"}},
    {"dwell_with_more_is_words", CodePage::kGbk936, "G04P500 X1", {"G:G04", "A:X1"}},
    {"lower_case_step_row_is_words", CodePage::kGbk936, "m301", {"M:m301"}},
    // GBK: a lead byte takes the byte after it.
    {"gbk_comment",
     CodePage::kGbk936,
     "(\xBB\xBB\xB5\xB6 T2)G1",
     {"C:(\\xBB\\xBB\\xB5\\xB6 T2)", "G:G1"}},
    {"gbk_second_byte_letter_is_no_word", CodePage::kGbk936, "\x81X10 X1", {"A:X1"}},
    {"gbk_second_byte_bracket_does_not_close",
     CodePage::kGbk936,
     "(\x81)X1)Y1",
     {"C:(\\x81)X1)", "A:Y1"}},
    {"gbk_second_byte_semicolon_is_no_comment", CodePage::kGbk936, "\x81;X1", {"A:X1"}},
    {"gbk_lead_before_cr_in_comment", CodePage::kGbk936, ";a\x81\rb", {"C:;a\\x81\\rb"}},
    {"gbk_word_after_pair", CodePage::kGbk936, "\xD6\xD0X1", {"A:X1"}},
    {"single_byte_page_reads_letters", CodePage::kSingleByte, "\x81X10", {"A:X10"}},
    {"utf8_word_after_character",
     CodePage::kUtf8,
     "\xE4\xB8\xAD"
     "X10",
     {"A:X10"}},
    {"utf8_comment", CodePage::kUtf8, "(\xE4\xB8\xAD)", {"C:(\\xE4\\xB8\\xAD)"}},
    {"empty_row", CodePage::kGbk936, "", {}},
};

// GoogleTest finds this by argument type and prints the case's name for a parameter instead of its
// raw bytes.
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class Spans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(Spans, OfTheWholeRow) {
  const SpanCase& c = GetParam();
  EXPECT_EQ(SpansOf(c.row, 0, c.row.size(), c.cp), c.spans);
}

// The spans of a whole row cut to the window [from, to).
std::vector<GcodeSpan> Clipped(const std::vector<GcodeSpan>& whole, std::size_t from,
                               std::size_t to) {
  std::vector<GcodeSpan> clipped;
  for (GcodeSpan s : whole) {
    // For a span over [3, 7) and a window [5, 10), a is 5 and b is 7, which leaves two bytes at 5.
    // A span outside the window gives a >= b and is dropped before the unsigned b - a could wrap.
    const std::size_t a = std::max<std::size_t>(s.start, from);
    const std::size_t b = std::min<std::size_t>(s.start + s.length, to);
    if (a < b) {
      clipped.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b - a), s.kind});
    }
  }
  return clipped;
}

// Every window of the row gives the whole row's spans clipped to it.
TEST_P(Spans, OfEveryWindow) {
  const SpanCase& c = GetParam();
  std::vector<GcodeSpan> whole(c.row.size() + 1);
  whole.resize(GcodeSpans(c.row, c.cp, whole.data(), whole.size()));
  const std::vector<bool> starts = CharStarts(c.row, c.cp);
  for (std::size_t from = 0; from < c.row.size(); ++from) {
    if (!starts[from]) continue;  // windows are drawn from a character's start
    // Only from is held to a character's start; to takes every value, so windows that end inside a
    // two- or three-byte character are checked too.
    for (std::size_t to = from + 1; to <= c.row.size(); ++to) {
      const std::vector<GcodeSpan> expected = Clipped(whole, from, to);
      std::vector<GcodeSpan> window(c.row.size() + 1);
      window.resize(GcodeSpans(c.row, from, to, c.cp, window.data(), window.size()));
      EXPECT_EQ(window, expected) << "window [" << from << ", " << to << ")";
    }
  }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Spans, ::testing::ValuesIn(kSpanCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A piece takes 17, 19 or 21 bytes for a one-, two- or three-digit i, 8180 bytes in all.
std::string LongRow() {
  std::string row;
  for (int i = 0; i < 400; ++i) {
    row += "G1X" + std::to_string(i) + ".5Y-" + std::to_string(i % 7) + " (\xB5\xB6 " +
           std::to_string(i) + ") ";
  }
  return row;
}

// Far into a long row, a window is read from a bounded earlier start and
// still gives the spans that reading the whole row gives.
TEST(Spans, WindowsOfALongRow) {
  const std::string row = LongRow();
  std::vector<GcodeSpan> whole(row.size());
  whole.resize(GcodeSpans(row, CodePage::kGbk936, whole.data(), whole.size()));
  // These starts lie among the 21-byte pieces, so 400 steps in a row begin at every place in a
  // piece: inside words, inside comments and on the second byte of the GBK character.
  for (std::size_t from = 3000; from < 3400; ++from) {
    const std::size_t to = from + 40;
    const std::vector<GcodeSpan> expected = Clipped(whole, from, to);
    std::vector<GcodeSpan> window(64);
    window.resize(GcodeSpans(row, from, to, CodePage::kGbk936, window.data(), window.size()));
    EXPECT_EQ(window, expected) << "from " << from;
  }
}

// A comment opened further back than the look-behind is seen when its ')'
// is in the window, and taken as code when it is not.
TEST(Spans, CommentOpenedBeforeTheLookBehind) {
  // The '(' is at 0, X1 at 1002 and the ')' at 1004. The first window runs to the row's end and
  // holds the ')'; the second is [1002, 1004) and stops just before it.
  const std::string row = "(" + std::string(1000, 'x') + " X1) X2";
  const std::size_t x1 = row.find("X1");
  const std::vector<std::string> closing = SpansOf(row, x1, row.size(), CodePage::kGbk936);
  EXPECT_EQ(closing, (std::vector<std::string>{"C:X1)", "A:X2"}));
  const std::vector<std::string> inside = SpansOf(row, x1, x1 + 2, CodePage::kGbk936);
  EXPECT_EQ(inside, (std::vector<std::string>{"A:X1"}));
}

// A full buffer may mean that more spans follow, so the caller goes on from the end of the last
// one. Here from runs 0, 5, 11, 18: six spans fill the buffer three times, and the fourth call, on
// an empty window at the row's end, must return 0 to end the loop.
TEST(Spans, FullBufferContinuesFromTheLastSpan) {
  const std::string row = "N1 G1 X1 Y2 (c) F3";
  GcodeSpan buffer[2];
  std::vector<std::string> all;
  std::size_t from = 0;
  for (;;) {
    const std::size_t n = GcodeSpans(row, from, row.size(), CodePage::kGbk936, buffer, 2);
    for (std::size_t i = 0; i < n; ++i) all.push_back(Show(row, buffer[i]));
    if (n < 2) break;
    from = buffer[n - 1].start + buffer[n - 1].length;
  }
  EXPECT_EQ(all, (std::vector<std::string>{"N:N1", "G:G1", "A:X1", "A:Y2", "C:(c)", "F:F3"}));
}

}  // namespace
}  // namespace kvt7
