/*
 * Checks the search and replace-all code against tables of byte strings whose results are written
 * out by hand. Each table row becomes a test that repeats its work with the store's gap at every
 * position, since the gap may change where bytes lie but not what is found. The search tests
 * compare the full scan, the count in slices and the single steps forward and backward with one
 * list of offsets. The replace tests get a record of matches from a finder or build it by hand,
 * then apply it, revert it and compare the text. The last test covers character boundaries, on
 * which matches in multibyte text depend.
 */
#include "core/document/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/replace_all.h"
#include "testing/store_checks.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::Escaped;
using testing::ExpectStoreHolds;
using testing::FindAndReplaceAll;

// The first option is whether case must match, the second whether only whole words count. The
// defaults compare case and also find a pattern inside a longer word.
constexpr FindOptions kExact{};
constexpr FindOptions kAnyCase{false, false};
constexpr FindOptions kWords{true, true};
constexpr FindOptions kAnyCaseWords{false, true};

// A text, a pattern and the starts of its matches one after the other. In
// every case but those marked `overlapping` no two matches overlap, so the
// matches are also exactly what Next and Previous find from any position.
struct FindCase {
  const char* name;
  CodePage cp;
  std::string text;
  std::string pattern;
  FindOptions options;
  // Byte offsets in ascending order. The expected results of Next and Previous are worked out by
  // walking this list once, so an unsorted list would give wrong expectations.
  std::vector<std::size_t> matches;
  bool overlapping = false;
};

// Byte sequences can be present and still be no match. In gbk_odd_run_of_leads the bytes A1 B0
// stand at 2 and 4, but the pairs start at 1, 3 and 5, so both places lie inside a pair. In
// words_x10 the match at 17 counts because a digit before X and a letter after the number end a
// word, while X100, X10.5 and AX10 are refused. Literals are split after an escape such as \x81
// because a following A would be read as another hex digit, and strings holding a zero byte need
// their length given.
const FindCase kFindCases[] = {
    {"plain", CodePage::kGbk936, "G1 X10\r\nG1 X10", "X10", kExact, {3, 11}},
    {"pattern_longer_than_text", CodePage::kGbk936, "X1", "X10", kExact, {}},
    {"empty_pattern_matches_nothing", CodePage::kGbk936, "abc", "", kExact, {}},
    {"whole_text", CodePage::kUtf8, "abc", "abc", kExact, {0}},
    // GBK: 中文 is D6 D0 CE C4.
    {"gbk_trail_and_next_lead_are_no_match",
     CodePage::kGbk936,
     "\xD6\xD0\xCE\xC4",
     "\xD0\xCE",
     kExact,
     {}},
    {"gbk_pairs_found", CodePage::kGbk936, "\xD6\xD0\xCE\xC4\xD6\xD0", "\xD6\xD0", kExact, {0, 4}},
    {"gbk_letter_as_second_byte_is_not_found",
     CodePage::kGbk936,
     "\x81"
     "AA",
     "A",
     kExact,
     {2}},
    {"gbk_odd_run_of_leads",
     CodePage::kGbk936,
     "X\xB0\xA1\xB0\xA1\xB0\xA1",
     "\xA1\xB0",
     kExact,
     {}},
    {"gbk_even_run_of_leads",
     CodePage::kGbk936,
     "X\xB0\xA1\xB0\xA1\xB0\xA1",
     "\xB0\xA1",
     kExact,
     {1, 3, 5}},
    {"gbk_match_ending_inside_a_pair", CodePage::kGbk936, "AB\xB0\xA1", "AB\xB0", kExact, {}},
    {"gbk_lead_before_nul_stands_alone",
     CodePage::kGbk936,
     std::string("\xB0\0A", 3),
     std::string("\0A", 2),
     kExact,
     {1}},
    {"gbk_lone_lead_found_as_itself",
     CodePage::kGbk936,
     std::string("A\xB0\0\xB0", 4),
     "\xB0",
     kExact,
     {1, 3}},
    // UTF-8: 中 is E4 B8 AD, 😀 is F0 9F 98 80.
    {"utf8_inside_sequence", CodePage::kUtf8, "\xE4\xB8\xAD\xE4\xB8\xAD", "\xAD\xE4", kExact, {}},
    {"utf8_continuation_byte_of_a_sequence", CodePage::kUtf8, "\xE4\xB8\xAD", "\xB8", kExact, {}},
    {"utf8_four_bytes",
     CodePage::kUtf8,
     "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
     "\x98\x80\xF0",
     kExact,
     {}},
    {"utf8_invalid_bytes_are_characters", CodePage::kUtf8, "\xB8X\xE4\xB8", "\xB8", kExact, {0, 3}},
    {"utf8_surrogate_is_three_invalid_bytes", CodePage::kUtf8, "\xED\xA0\x80", "\xA0", kExact, {1}},
    {"utf8_sequences_shown_as_escapes_are_bytes",
     CodePage::kUtf8,
     "\xE2\x80\xA8\xE2\x80\xA9\xEF\x9C\x80",
     "\x80",
     kExact,
     {1, 4, 8}},
    {"utf8_sequence_found_whole",
     CodePage::kUtf8,
     "a\xE4\xB8\xAD"
     "b",
     "\xE4\xB8\xAD",
     kExact,
     {1}},
    {"single_byte_page_has_no_pairs",
     CodePage::kSingleByte,
     "\xB0\xA1\xB0\xA1",
     "\xA1\xB0",
     kExact,
     {1}},
    // Case.
    {"case_kept", CodePage::kGbk936, "g1 G1 g1", "G1", kExact, {3}},
    {"case_ignored", CodePage::kGbk936, "g1 G1 g1", "G1", kAnyCase, {0, 3, 6}},
    {"case_ignored_only_for_letters", CodePage::kGbk936, "@[`{", "`", kAnyCase, {2}},
    {"case_ignored_not_for_second_byte_in_text",
     CodePage::kGbk936,
     "\x81"
     "aa",
     "A",
     kAnyCase,
     {2}},
    {"case_ignored_not_for_second_byte_in_pattern",
     CodePage::kGbk936,
     "\x81"
     "a\x81"
     "A",
     "\x81"
     "A",
     kAnyCase,
     {2}},
    {"case_ignored_utf8",
     CodePage::kUtf8,
     "\xE4\xB8\xAD"
     "x\xE4\xB8\xAD"
     "X",
     "\xE4\xB8\xAD"
     "x",
     kAnyCase,
     {0, 4}},
    // Whole words of a part program.
    {"words_x10", CodePage::kGbk936, "X10 X100 X10.5 G1X10Y5 AX10 X10", "X10", kWords, {0, 17, 28}},
    {"words_g0", CodePage::kGbk936, "G0 G01 G0X1 G00", "G0", kWords, {0, 7}},
    {"words_number_after_letter_joins", CodePage::kGbk936, "X10 10", "10", kWords, {4}},
    {"words_next_to_gbk", CodePage::kGbk936, "(\xBB\xBB\xB5\xB6T2)", "T2", kWords, {5}},
    {"words_after_gbk_pair_with_letter_second_byte",
     CodePage::kGbk936,
     "\x81"
     "AX1",
     "X1",
     kWords,
     {2}},
    {"words_letter_before_in_single_byte_page",
     CodePage::kSingleByte,
     "\x81"
     "AX1",
     "X1",
     kWords,
     {}},
    {"words_next_to_utf8",
     CodePage::kUtf8,
     "\xE4\xB8\xAD"
     "T2\xE6\x96\x87",
     "T2",
     kWords,
     {3}},
    {"words_pattern_ending_in_gbk_pair",
     CodePage::kGbk936,
     "T\x81"
     "AB T\x81"
     "A",
     "T\x81"
     "A",
     kWords,
     {0, 5}},
    {"words_pattern_ending_in_other", CodePage::kGbk936, "X1 X1Y", "X1 ", kWords, {0}},
    {"words_case_ignored", CodePage::kGbk936, "x10 X100 X10", "X10", kAnyCaseWords, {0, 9}},
    // Overlapping matches: each next one is looked for from the end of the last.
    {"overlapping", CodePage::kGbk936, "aaaaa", "aa", kExact, {0, 2}, true},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FindCase. Without it a failure would dump the raw bytes of the struct instead of the case's
// name.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

// Empty because the base supplies GetParam. The plain TEST(Find, ...) tests below share only the
// name: they run without a parameter, and the table's tests are listed under Cases/Find.
class Find : public ::testing::TestWithParam<FindCase> {};

// Each case with the gap at every position of the text, so that matches that
// straddle the gap, and lead runs on both sides of it, are met.
TEST_P(Find, MatchesWhereverTheGapIs) {
  const FindCase& c = GetParam();
  const TextFinder finder(c.pattern, c.cp, c.options);
  for (std::size_t gap = 0; gap <= c.text.size(); ++gap) {
    SCOPED_TRACE("gap at " + std::to_string(gap));
    TextStore store{std::string(c.text)};
    // Moves the gap only; the text stays the same, so one list of expected offsets serves for
    // every gap.
    store.PrepareEdit(gap);
    std::vector<std::size_t> found;
    finder.ForEach(store, 0, store.size(), [&found](std::size_t start) {
      found.push_back(start);
      return true;
    });
    EXPECT_EQ(found, c.matches);
    EXPECT_EQ(finder.CountAll(store), c.matches.size());
    // Slices of one to three bytes' budget end in the middle of matches and characters, yet each
    // match must be counted once. In "aaaaa" the total for "aa" is 2; a slice that resumed at 1
    // after counting the match at 0 would make it larger.
    for (std::size_t budget = 1; budget <= 3; ++budget) {
      std::size_t total = 0, pos = 0, slices = 0;
      while (pos < store.size()) {
        const TextFinder::Count count = finder.CountFrom(store, pos, budget);
        // A slice that made no progress would keep this loop running forever, so the test stops
        // here instead of merely noting the failure.
        ASSERT_GT(count.next, pos);
        total += count.matches;
        pos = count.next;
        ++slices;
      }
      EXPECT_EQ(total, c.matches.size()) << "budget " << budget << ", " << slices << " slices";
    }
    // The list holds matches taken one after the other, but a single step may start inside one of
    // them, so it would find places that the list leaves out.
    if (c.overlapping) continue;
    // Runs to one past the end of the text, where Next must give npos and Previous the last match.
    // Next includes its position and Previous does not: with matches at 3 and 11, from 3 gives 3
    // and npos, and from 4 gives 11 and 3.
    for (std::size_t from = 0; from <= c.text.size() + 1; ++from) {
      std::size_t next = TextFinder::npos, previous = TextFinder::npos;
      for (const std::size_t m : c.matches) {
        if (m >= from && next == TextFinder::npos) next = m;
        if (m < from) previous = m;
      }
      EXPECT_EQ(finder.Next(store, from), next) << "from " << from;
      EXPECT_EQ(finder.Previous(store, from), previous) << "before " << from;
      EXPECT_EQ(finder.MatchesAt(store, from),
                std::find(c.matches.begin(), c.matches.end(), from) != c.matches.end())
          << "at " << from;
    }
  }
}

// The case name becomes part of the test name, so it must be unique within its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Find, ::testing::ValuesIn(kFindCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Find, PreviousFindsOverlappingMatchesBackward) {
  TextStore store{std::string("aaaa")};
  const TextFinder finder("aa", CodePage::kGbk936);
  // Only the start of a match has to lie before the given position. From 4 the answer is 2, as a
  // match at 3 would run past the end; from 2 it is 1, although that match covers bytes 1 and 2.
  EXPECT_EQ(finder.Previous(store, 4), 2u);
  EXPECT_EQ(finder.Previous(store, 2), 1u);
  EXPECT_EQ(finder.Previous(store, 1), 0u);
  EXPECT_EQ(finder.Previous(store, 0), TextFinder::npos);
}

// Long runs on both sides of the gap exercise the sixteen-at-a-time scan,
// forward and backward, with a match at each of its lanes.
TEST(Find, LongTextEveryLane) {
  std::string text(200, '.');
  std::vector<std::size_t> expected;
  // A step of 17 moves each match one place further within a block of sixteen: 3, 20 and 37 leave
  // the remainders 3, 4 and 5.
  for (std::size_t at = 3; at + 3 <= text.size(); at += 17) {
    text.replace(at, 3, "T12");
    expected.push_back(at);
  }
  const TextFinder finder("T12", CodePage::kGbk936);
  for (const std::size_t gap : {std::size_t{0}, std::size_t{1}, std::size_t{100}, text.size()}) {
    TextStore store{std::string(text)};
    store.PrepareEdit(gap);
    std::vector<std::size_t> forward, backward;
    // Going forward needs at + 1, since Next would return the same match again. Previous already
    // excludes its position, so the backward loop passes the match itself, and inserting at the
    // front brings the offsets into ascending order.
    for (std::size_t at = finder.Next(store, 0); at != TextFinder::npos;
         at = finder.Next(store, at + 1)) {
      forward.push_back(at);
    }
    for (std::size_t at = finder.Previous(store, text.size()); at != TextFinder::npos;
         at = finder.Previous(store, at)) {
      backward.insert(backward.begin(), at);
    }
    EXPECT_EQ(forward, expected) << "gap " << gap;
    EXPECT_EQ(backward, expected) << "gap " << gap;
  }
}

// A text, a replace all in it and the text afterwards.
struct ReplaceCase {
  const char* name;
  CodePage cp;
  std::string text;
  std::string pattern;
  FindOptions options;
  std::string replacement;
  std::string replaced;
};

// In utf8_and_invalid_bytes the B8 at 2 belongs to a sequence and stays, while the one at 4 stands
// alone and is replaced. In breaks_in_and_out the three rows become one, because only CR LF ends a
// row, and reverting has to bring them back.
const ReplaceCase kReplaceCases[] = {
    {"longer", CodePage::kGbk936, "T1 M6\r\nT1", "T1", kExact, "T12", "T12 M6\r\nT12"},
    {"shorter", CodePage::kGbk936, "X10.000Y10.000", ".000", kExact, "", "X10Y10"},
    {"gbk_pairs_kept", CodePage::kGbk936, "\xD6\xD0\xCE\xC4(\xD6\xD0)", "\xD6\xD0", kExact,
     "\xCE\xC4\xCE\xC4", "\xCE\xC4\xCE\xC4\xCE\xC4(\xCE\xC4\xCE\xC4)"},
    {"gbk_not_inside_pairs", CodePage::kGbk936, "\xB0\xA1\xB0\xA1", "\xA1\xB0", kExact, "X",
     "\xB0\xA1\xB0\xA1"},
    {"utf8_and_invalid_bytes", CodePage::kUtf8, "\xFF\xE4\xB8\xAD\xB8\xFF", "\xB8", kExact, "?",
     "\xFF\xE4\xB8\xAD?\xFF"},
    {"invalid_bytes_replaced", CodePage::kUtf8,
     "a\xFF"
     "b\xFF",
     "\xFF", kExact, "\xC3\xBF",
     "a\xC3\xBF"
     "b\xC3\xBF"},
    {"case_ignored_keeps_each_match", CodePage::kGbk936, "x1 X1 x1", "X1", kAnyCase, "X2",
     "X2 X2 X2"},
    {"breaks_in_and_out", CodePage::kGbk936, "A\r\nB\r\nC", "\r\n", kExact, "\n\r", "A\n\rB\n\rC"},
    {"no_match", CodePage::kGbk936, "abc", "x", kExact, "y", "abc"},
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceAll : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAll, AppliesAndRevertsByteExact) {
  const ReplaceCase& c = GetParam();
  const TextFinder finder(c.pattern, c.cp, c.options);
  for (std::size_t gap = 0; gap <= c.text.size(); ++gap) {
    SCOPED_TRACE("gap at " + std::to_string(gap));
    TextStore store{std::string(c.text)};
    store.PrepareEdit(gap);
    std::string new_text;
    // The store still holds the old text after this call; only the record and new_text are made.
    // That lets AppliedText be compared first and the same record be applied afterwards.
    const ReplaceAllResult result = FindAndReplaceAll(store, finder, c.replacement, new_text);
    EXPECT_EQ(Escaped(new_text), Escaped(c.replaced));
    EXPECT_EQ(Escaped(AppliedText(store, result)), Escaped(c.replaced));
    ApplyReplaceAll(store, result);
    ExpectStoreHolds(store, c.replaced);
    // Puts the gap somewhere other than where applying left it, running from the end towards the
    // start as the outer gap grows. For a text of 9 bytes that becomes 11, gap 0 gives 11, gap 5
    // gives 6 and gap 9 gives 2. Dividing by the size plus one keeps the subtracted part from
    // exceeding the new size.
    store.PrepareEdit(c.replaced.size() - gap * c.replaced.size() / (c.text.size() + 1));
    RevertReplaceAll(store, result);
    ExpectStoreHolds(store, c.text);
    ApplyReplaceAll(store, result);  // redo
    ExpectStoreHolds(store, c.replaced);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAll, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ReplaceAll, RecordHoldsTheMatchesNotTheText) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "G1 X10 Y20 (\xB4\xD6\xBC\xD3\xB9\xA4)\r\n";
  TextStore store{std::string(text)};
  std::string new_text;
  const ReplaceAllResult same =
      FindAndReplaceAll(store, TextFinder("X10", CodePage::kGbk936), "X11", new_text);
  EXPECT_EQ(same.count(), 1000u);
  // Equal matches in a row share one run, so a thousand times X10 is stored as a single string.
  EXPECT_EQ(same.found.runs(), 1u);
  EXPECT_EQ(same.replacements.runs(), 1u);
  EXPECT_EQ(same.Found(999), "X10");
  // Allows two offsets' worth of memory per match and a little over. With 8-byte sizes that is
  // 16064 bytes, less than the 21000 bytes of the text, so a record keeping a copy of the text
  // would fail.
  EXPECT_LT(same.MemoryUsed(), 1000 * sizeof(std::size_t) * 2 + 64);
  // Matches written in different cases are kept one by one.
  TextStore mixed{std::string("g1 G1 G1 g1")};
  const ReplaceAllResult each =
      FindAndReplaceAll(mixed, TextFinder("G1", CodePage::kGbk936, kAnyCase), "G2", new_text);
  std::string found;
  // The indexes jump back and forth so that looking up a match cannot rely on being asked in
  // ascending order.
  for (const std::size_t i : {0u, 1u, 2u, 3u, 0u, 3u, 1u}) (found += each.Found(i)) += ' ';
  EXPECT_EQ(found, "g1 G1 G1 g1 g1 g1 G1 ");
  // The runs are g1, then G1 twice, then g1 again: only neighbours are joined, not equal strings
  // further apart.
  EXPECT_EQ(each.found.runs(), 3u);
  EXPECT_EQ(each.Replacement(3), "G2");
}

// Matches and replacements of sizes of their own (an expression's): applied
// and reverted byte for byte, the places of the later ones moved by what the
// earlier ones added or took away.
TEST(ReplaceAll, MatchesOfTheirOwnSizesApplyAndRevert) {
  const std::string before = "X1 X100.5 (\xB4\xD6)X22\r\nY3 X4";
  TextStore store{std::string(before)};
  ReplaceAllResult result;
  // Offsets are those of the text before the change and must ascend. The sizes change by +2, -5
  // and -3, so the matches at 3, 14 and 22 end up at 5, 11 and 16.
  result.Add(0, "X1", "X1.0");         // longer
  result.Add(3, "X100.5", "A");        // shorter
  result.Add(14, "X22", "");           // gone
  result.Add(22, "X4", "\xB4\xD6X4");  // a pair brought in
  const std::string after = "X1.0 A (\xB4\xD6)\r\nY3 \xB4\xD6X4";
  EXPECT_EQ(Escaped(AppliedText(store, result)), Escaped(after));
  ApplyReplaceAll(store, result);
  ExpectStoreHolds(store, after);
  EXPECT_EQ(Escaped(RevertedText(store, result)), Escaped(before));
  RevertReplaceAll(store, result);
  ExpectStoreHolds(store, before);
  // A record that does not fit the text changes nothing.
  ReplaceAllResult wrong;
  wrong.Add(3, "X100", "B");
  // Both entries agree with the text when taken alone: X100 covers 3 to 6 and 00.5 covers 5 to 8.
  // Only their overlap makes the record unfit.
  wrong.Add(5, "00.5", "C");  // overlaps the first
  EXPECT_THROW(ApplyReplaceAll(store, wrong), std::invalid_argument);
  ExpectStoreHolds(store, before);
}

TEST(ReplaceAll, RefusesATextThatDoesNotHoldTheRecordAndChangesNothing) {
  TextStore store{std::string("X1 X1")};
  std::string new_text;
  const ReplaceAllResult result =
      FindAndReplaceAll(store, TextFinder("X1", CodePage::kGbk936), "X22", new_text);
  ApplyReplaceAll(store, result);
  store.Replace(5, 1, "3");  // "X22 X32": the second replacement was edited
  // The first replacement is still intact, so a revert that checked each place just before
  // changing it would have undone that one before failing. The whole record has to be checked
  // first.
  EXPECT_THROW(RevertReplaceAll(store, result), std::invalid_argument);
  ExpectStoreHolds(store, "X22 X32");
  // The record cannot be applied a second time either, as the text no longer holds X1 at the first
  // offset.
  EXPECT_THROW(ApplyReplaceAll(store, result), std::invalid_argument);
  ExpectStoreHolds(store, "X22 X32");
}

TEST(CharBoundary, ByCodePage) {
  TextStore gbk{
      std::string("A\xB0\xA1\xB0\xA1"
                  "B")};
  // Puts the gap between the two bytes of the first pair, so the answer at 2 depends on bytes from
  // both sides of it.
  gbk.PrepareEdit(2);
  std::string seen;
  for (std::size_t i = 0; i <= gbk.size(); ++i) {
    seen += IsCharBoundary(gbk, i, CodePage::kGbk936) ? '|' : '.';
  }
  EXPECT_EQ(seen, "||.|.||");
  TextStore utf8{
      std::string("\xE4\xB8\xAD\x80"
                  "a")};
  seen.clear();
  for (std::size_t i = 0; i <= utf8.size(); ++i) {
    seen += IsCharBoundary(utf8, i, CodePage::kUtf8) ? '|' : '.';
  }
  // The sequence fills 0 to 2, so 1 and 2 are inside it. The stray 80 at 3 is a character of its
  // own, which makes 3 and 4 boundaries, and the end of the text is one too.
  EXPECT_EQ(seen, "|..|||");
}

}  // namespace
}  // namespace kvt7
