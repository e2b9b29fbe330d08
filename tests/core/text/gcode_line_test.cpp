/*
 * Checks how one line of a part program is read into a kind, words and facts, and how those facts
 * carry over from line to line. Some tests hold tables of expected results; others read the same
 * line in two ways, whole and in pieces or with all and with fewer needs, and compare the facts. A
 * line goes in through Read, or through Feed piece by piece and then End. The resulting GcodeLine
 * may go on to GcodeProgramReader::Next, which keeps the modal state and so needs the lines in
 * program order.
 */
#include "core/text/gcode_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::Escaped;

// Gives the kind as text, so that a failure prints a word. The switch has no default; a value
// outside the enumerators ends at "?", which matches no expected kind.
std::string KindName(GcodeLineKind kind) {
  switch (kind) {
    case GcodeLineKind::kBlank:
      return "blank";
    case GcodeLineKind::kComment:
      return "comment";
    case GcodeLineKind::kTape:
      return "tape";
    case GcodeLineKind::kName:
      return "name";
    case GcodeLineKind::kOrdinary:
      return "ordinary";
    case GcodeLineKind::kUnreadable:
      return "unreadable";
  }
  return "?";
}

// The words as "LETTER:TEXT" joined by spaces.
std::string WordsOf(const GcodeLineReader& reader) {
  // Letters come out as capitals and blanks inside a number drop out: "x 1 0 y-.5" gives "X:10
  // Y:-.5". Leading zeros stay, as in "O:0010". The reader passed in has to be one that keeps the
  // text.
  std::string out;
  for (const GcodeWord& w : reader.Words()) {
    if (!out.empty()) out += ' ';
    out += w.letter;
    out += ':';
    out += w.Text();
  }
  return out;
}

struct ReadCase {
  std::string_view line;
  const char* kind;
  const char* words;
  const char* block_delete;  // "" none, "/" or "/N"
};

TEST(GcodeLineReader, KindsWordsAndBlockDelete) {
  // A name line holds just the O or ':' number and comments: "O1234 (PART)" is a name, "O1234 G0"
  // is ordinary and ":12 G0" is unreadable. An unclosed '(' runs to the end of the line, and '/'
  // is a block delete only ahead of the words.
  const ReadCase cases[] = {
      {"", "blank", "", ""},
      {" \t ", "blank", "", ""},
      {"(PART)", "comment", "", ""},
      {"  ;only a note", "comment", "", ""},
      {"(a)(b) ;c", "comment", "", ""},
      {"(unclosed X10", "comment", "", ""},
      {"G1 (X10 unclosed", "ordinary", "G:1", ""},
      {"G1 X10 ; G0 X20", "ordinary", "G:1 X:10", ""},
      {"G1 X1 (a)Y2", "ordinary", "G:1 X:1 Y:2", ""},
      {"(a))X1", "unreadable", "", ""},  // the second ')' is outside the comment
      {"%", "tape", "", ""},
      {"  %_N_PART_MPF #1", "tape", "", ""},
      {"X1 %", "unreadable", "", ""},
      {"O1234", "name", "O:1234", ""},
      {"O1234 (PART)", "name", "O:1234", ""},
      {"o0010", "name", "O:0010", ""},
      {":1234", "name", "", ""},
      {": 12 (x)", "name", "", ""},
      {":", "unreadable", "", ""},
      {":12 G0", "unreadable", "", ""},
      {":12 (x) G0", "unreadable", "", ""},
      {"O1234 G0", "ordinary", "O:1234 G:0", ""},
      {"O-12", "ordinary", "O:-12", ""},
      {"O12.5", "ordinary", "O:12.5", ""},
      {"/G01 X20.", "ordinary", "G:01 X:20.", "/"},
      {"  /3 G0 X1", "ordinary", "G:0 X:1", "/3"},
      {"/0G0", "unreadable", "", "/"},  // 0 is no switch: a bare digit
      {"/", "blank", "", "/"},
      {"/(skip)", "comment", "", "/"},
      {"G1/X1", "unreadable", "", ""},
      {"N0010 G1 X-.5 Y+2. F 1200", "ordinary", "N:0010 G:1 X:-.5 Y:+2. F:1200", ""},
      {"x 1 0 y-.5", "ordinary", "X:10 Y:-.5", ""},
      {"G38.2 Z-5", "ordinary", "G:38.2 Z:-5", ""},
      {"g1x10y+5z-.5", "ordinary", "G:1 X:10 Y:+5 Z:-.5", ""},
      {"#1=2", "unreadable", "", ""},
      {"G1 X[#1+2]", "unreadable", "", ""},
      {"o100 sub", "unreadable", "", ""},
      {"X", "unreadable", "", ""},
      {"X-", "unreadable", "", ""},
      {"X.", "unreadable", "", ""},
      {"X(1)", "unreadable", "", ""},
      {"X1 0.5.", "unreadable", "", ""},
      {"G1 X1\r", "unreadable", "", ""},  // a lone CR is content
      {"G1 \xD6\xD0X1", "unreadable", "", ""},
      {"(\xD6\xD0\xCE\xC4 X1)G1", "ordinary", "G:1", ""},
      {"G1 ;\xE4\xB8\xAD", "ordinary", "G:1", ""},
      {"(\x81)G1)", "unreadable", "", ""},  // ')' is never a trail byte
  };
  for (const ReadCase& c : cases) {
    GcodeLineReader reader(true);
    const GcodeLine& line = reader.Read(c.line);
    EXPECT_EQ(KindName(line.kind), c.kind) << Escaped(c.line);
    EXPECT_EQ(WordsOf(reader), c.words) << Escaped(c.line);
    // Rebuilds the mark in the table's form. The digit is kept as a character, with 0 for none:
    // "/3 G0 X1" gives "/3" and "/0G0" gives just "/". A digit without block_delete would give
    // "3", which no case expects.
    std::string mark;
    if (line.block_delete) mark = "/";
    if (line.block_delete_digit != 0) mark += line.block_delete_digit;
    EXPECT_EQ(mark, c.block_delete) << Escaped(c.line);
    // Without the words' text the reader takes a faster path: the same kind.
    GcodeLineReader facts_only;
    EXPECT_EQ(KindName(facts_only.Read(c.line).kind), c.kind) << Escaped(c.line);
  }
}

// Every fact of two readings of a line the same.
void ExpectSameFacts(const GcodeLine& b, const GcodeLine& a, const std::string& where) {
  // b is the reading under test and a the reference. The checks go on after a mismatch, so one run
  // shows all the facts that differ. The words held by a reader are compared apart, through
  // WordsOf or their values.
  EXPECT_EQ(KindName(b.kind), KindName(a.kind)) << where;
  EXPECT_EQ(b.words, a.words) << where;
  EXPECT_EQ(b.comment, a.comment) << where;
  EXPECT_EQ(b.block_delete, a.block_delete) << where;
  EXPECT_EQ(b.axis, a.axis) << where;
  EXPECT_EQ(b.non_motion_g, a.non_motion_g) << where;
  EXPECT_EQ(b.tool_change, a.tool_change) << where;
  EXPECT_EQ(b.end_word, a.end_word) << where;
  EXPECT_EQ(b.call, a.call) << where;
  EXPECT_EQ(b.motion, a.motion) << where;
  EXPECT_EQ(b.compensation, a.compensation) << where;
  EXPECT_EQ(b.n_word, a.n_word) << where;
  EXPECT_EQ(b.n_value, a.n_value) << where;
  EXPECT_EQ(b.step_like, a.step_like) << where;
  EXPECT_EQ(b.block_delete_digit, a.block_delete_digit) << where;
}

// Every fact the same, read whole or in pieces of any size, with the words'
// text, with their values only or with neither (three paths through the
// reader: a short line read whole without the words takes one of its own).
TEST(GcodeLineReader, GivesTheSameInPiecesAsWhole) {
  // Many of these have something that a cut can split: a number with a blank or a comment inside
  // it ("X1. 5", "X1 (a) .5"), a sign ahead of its digits ("G04P-5") or a last letter without a
  // number ("X1 Y").
  const std::string_view lines[] = {"N0010 G1 X-.5 Y+2. F 1200 (cut) ;x",
                                    "/3 G0 X1",
                                    "(unclosed X10",
                                    "O1234 (PART)",
                                    ":12",
                                    "o100 sub",
                                    "  %_N_",
                                    "G38.2 Z-5 M30",
                                    "G4 1 P5 0 0",
                                    "G04P-5",
                                    " M4 16 ",
                                    "M3 01 X1",
                                    "T2M6",
                                    "N 2 0 G41 D1",
                                    "G40 G0 X1. 5",
                                    "M98 P1",
                                    "X1 Y",
                                    "X1 (a) .5",
                                    "G1 X+",
                                    "m301",
                                    "G04 P+5",
                                    "G04P5.",
                                    "M0301",
                                    "M99 G80 G83 G10 G92 X1",
                                    "G1X1Y2Z3A4B5C6U7V8W9",
                                    "G2 X-12.3456789012 Y.5 I1 0.25 R-3 F1200."};
  for (const std::string_view text : lines) {
    GcodeLineReader whole(true);
    const GcodeLine a = whole.Read(text);
    const std::string words = WordsOf(whole);
    GcodeLineReader fast;
    ExpectSameFacts(fast.Read(text), a, std::string(text) + " whole without words");
    // The words' letters and values, for the reader that keeps no text.
    const auto values = [](const GcodeLineReader& reader) {
      // std::to_string writes six decimals, so -12.3456789012 is compared as -12.345679 and the
      // digits past that are not. The "w" adds whether the number counts as whole.
      std::string out;
      for (const GcodeWord& w : reader.Words()) {
        out += w.letter;
        out += std::to_string(w.number.Value()) + (w.number.IsWhole() ? "w " : " ");
      }
      return out;
    };
    const std::string word_values = values(whole);
    using Kept = GcodeLineReader::Kept;
    for (const Kept kept : {Kept::kText, Kept::kValues, Kept::kNone}) {
      const bool keep_words = kept == Kept::kText;
      // Size 1 cuts between all the bytes, and the last size feeds the line in one piece. "/3 G0
      // X1" in pieces of 3 goes in as "/3 ", "G0 " and "X1"; substr shortens the last one.
      for (std::size_t piece = 1; piece <= text.size(); ++piece) {
        GcodeLineReader reader(kept);
        for (std::size_t at = 0; at < text.size(); at += piece) {
          reader.Feed(text.substr(at, piece));
        }
        // End must follow the last piece: until then the reader cannot know that "X1 Y" has no
        // number for its Y.
        const GcodeLine& b = reader.End();
        const std::string where = std::string(text) + " in pieces of " + std::to_string(piece) +
                                  (keep_words              ? " with words"
                                   : kept == Kept::kValues ? " with values"
                                                           : "");
        if (keep_words) {
          EXPECT_EQ(WordsOf(reader), words) << where;
        }
        if (kept == Kept::kValues) {
          EXPECT_EQ(values(reader), word_values) << where;
        }
        ExpectSameFacts(b, a, where);
      }
    }
  }
}

// Random lines of the bytes that matter, up to past the 64 bytes that a
// line read whole may have to take its own path: read whole, the facts are
// those of the same line fed byte by byte, and a reader that read one line
// reads the next as a fresh one.
TEST(GcodeLineReader, ReadsRandomLinesWholeAsByteByByte) {
  static constexpr std::string_view kBytes = "GgMmNnXxYzTtOoPpFf0123456789000111.. +-\t(;)/%:#\xB4";
  // The seed is fixed, so a failing round comes up again on the next run. The product wraps at 32
  // bits, and the shift drops the low bits, which repeat after short cycles in such a generator.
  // The first draw is 13397077, which makes the first size 13397077 % 72 = 37.
  std::uint32_t state = 7;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  // Shared by all the rounds, so a fact left over from one line would show up as a difference in a
  // later one.
  GcodeLineReader fast;
  for (int round = 0; round < 30000; ++round) {
    std::string line;
    const std::size_t size = next() % 72;
    for (std::size_t i = 0; i < size; ++i) line += kBytes[next() % kBytes.size()];
    const std::uint32_t form = next() % 3;
    if (form == 1) {
      // Words, with blanks and points anywhere.
      line.clear();
      for (std::size_t words = next() % 8; words > 0; --words) {
        line += "GMNXTOPF"[next() % 8];
        if (next() % 5 == 0) line += "+- "[next() % 3];
        for (std::size_t d = next() % 12; d > 0; --d) line += "0123456789. "[next() % 12];
      }
    } else if (form == 2) {
      // Words as part programs write them: blanks only between words, now
      // and then a point too many or a letter without a number.
      line.clear();
      for (std::size_t words = next() % 10; words > 0; --words) {
        line += "GgMmNnXYZABCUVWxyzabcuvwTtOPFDHS"[next() % 32];
        if (next() % 4 == 0) line += "+-"[next() % 2];
        for (std::size_t d = next() % 6; d > 0; --d) line += "0123456789012345."[next() % 17];
        if (next() % 2 == 0) line += ' ';
      }
    }
    GcodeLineReader bytes;
    // c is a copy that is gone after each pass, so Feed has to take what it needs from the byte
    // during the call.
    for (const char c : line) bytes.Feed(&c, 1);
    const GcodeLine expected = bytes.End();
    ExpectSameFacts(fast.Read(line), expected, Escaped(line));
    // Stops at the first line that differs; otherwise one mistake could print its failures for
    // thousands of rounds.
    if (::testing::Test::HasFailure()) break;
  }
}

// Lines of words read whole, of the sizes where the classing of the bytes
// changes its loads (under 4, 4 to 7, 8 to 15, 16 and more bytes), with a
// second point in a word where the words are otherwise what a line of words
// at once takes: each the same as fed byte by byte.
TEST(GcodeLineReader, ReadsShortLinesOfWordsAsByteByByte) {
  // "X1.2.3" has two points in one word, while "X1.5Y.5" has one in each of two words. Counting
  // the points of the whole line could not tell these apart; they must be counted for each word.
  const std::string_view lines[] = {
      "G0",         "X1.",        "G0 Z3.5",    "G0Z3.",       "X1.2.3",       "X1..2",
      "X.5.5",      "X1.5Y.5",    "G1X1.Y2.",   "x1 t2",       "M30",          "t1",
      "G4 P1",      "G04 X1.",    "G92.1",      "N10 G10 X0",  "Z-.5",         "Z-.",
      "Z-.5.",      "G1 X1 Y2.3", "G1 X1. Y2.", "G1X1.2Y3.4.", "X1.2 Y3.4.5",  "O12",
      "o1",         "O1.",        "M3 01",      "M301",        "G04P500",      "N5.5 X1",
      "G1 X1 Y2 Z", "G1 X1 Y2 -", "G1 X1 Y2 .", "G1 X1 Y+.5",  "A1B2C3U4V5W6",
  };
  using Kept = GcodeLineReader::Kept;
  for (const std::string_view text : lines) {
    GcodeLineReader bytes(Kept::kValues);
    for (const char c : text) bytes.Feed(&c, 1);
    const GcodeLine expected = bytes.End();
    GcodeLineReader whole;
    ExpectSameFacts(whole.Read(text), expected, Escaped(text));
  }
}

// A reader given fewer needs gives every fact that is always given and
// every fact it was asked for as a reader of all of them does, on random
// lines read whole.
TEST(GcodeLineReader, GivesTheNeededFactsOfRandomLines) {
  static constexpr std::string_view kLetters = "GgMmNnXxYzTtOoPpFfABCUVWS";
  std::uint32_t state = 11;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    for (std::size_t words = next() % 7; words > 0; --words) {
      line += kLetters[next() % kLetters.size()];
      if (next() % 5 == 0) line += "+-"[next() % 2];
      for (std::size_t d = next() % 5; d > 0; --d) line += "0123456789012.34569"[next() % 19];
      if (next() % 3 == 0) line += ' ';
      if (next() % 40 == 0) line += "(;#/"[next() % 4];
    }
    // The low six bits each switch one need, and the same six go into the failure text: 5 = 1 + 4
    // asks for motion and non_motion_g and leaves the other four off.
    const std::uint32_t bits = next();
    GcodeNeeds needs;
    needs.motion = (bits & 1) != 0;
    needs.compensation = (bits & 2) != 0;
    needs.non_motion_g = (bits & 4) != 0;
    needs.m_codes = (bits & 8) != 0;
    needs.n_value = (bits & 16) != 0;
    needs.step_like = (bits & 32) != 0;
    GcodeLineReader all(GcodeLineReader::Kept::kValues);
    const GcodeLine a = all.Read(line);
    // Words come with capital letters, so a 't' in the line is found as 'T'. An unreadable line
    // has no words and leaves this false.
    bool t_word = false;
    for (const GcodeWord& w : all.Words()) t_word = t_word || w.letter == 'T';
    GcodeLineReader fewer(false, needs);
    const GcodeLine& b = fewer.Read(line);
    const std::string where = Escaped(line) + " needs " + std::to_string(bits & 63);
    EXPECT_EQ(KindName(b.kind), KindName(a.kind)) << where;
    EXPECT_EQ(b.words, a.words) << where;
    EXPECT_EQ(b.comment, a.comment) << where;
    EXPECT_EQ(b.block_delete, a.block_delete) << where;
    EXPECT_EQ(b.block_delete_digit, a.block_delete_digit) << where;
    EXPECT_EQ(b.axis, a.axis) << where;
    // Without the M codes a T word is still a tool change (and M6 may be).
    if (!needs.m_codes) {
      EXPECT_TRUE(b.tool_change || !t_word) << where;
      // With the check above this makes two implications: a T word forces b.tool_change, and
      // b.tool_change needs a.tool_change. "T2" must therefore give true and "X1" false, while
      // "M6" may give either.
      EXPECT_TRUE(!b.tool_change || a.tool_change) << where;
    }
    if (needs.motion) {
      EXPECT_EQ(b.motion, a.motion) << where;
    }
    if (needs.compensation) {
      EXPECT_EQ(b.compensation, a.compensation) << where;
    }
    // On a line without an axis word, such as "G4 P500", the reader with fewer needs may differ in
    // this fact, so it is compared just where an axis stands.
    if (needs.non_motion_g && a.axis) {
      EXPECT_EQ(b.non_motion_g, a.non_motion_g) << where;
    }
    if (needs.m_codes) {
      EXPECT_EQ(b.end_word, a.end_word) << where;
      EXPECT_EQ(b.call, a.call) << where;
      EXPECT_EQ(b.tool_change, a.tool_change) << where;
    }
    if (needs.n_value) {
      EXPECT_EQ(b.n_word, a.n_word) << where;
      EXPECT_EQ(b.n_value, a.n_value) << where;
    }
    if (needs.step_like) {
      EXPECT_EQ(b.step_like, a.step_like) << where;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

// The writing counts, not the value: "M301" and " M4 16 " are step-like, since blanks drop out,
// but "M0301", "m301" and "G4P500" are not. No other word, comment or '/' may share the line, and
// the number after P may have a minus but no plus or point.
TEST(GcodeLineReader, StepLikeLines) {
  const std::pair<std::string_view, bool> cases[] = {
      {"M301", true},    {" M4 16 ", true}, {"M399", true},    {"G04P500", true},
      {"G04 P-5", true}, {"G04P", false},   {"M3", false},     {"M301 X1", false},
      {"m301", false},   {"M0301", false},  {"G04P+5", false}, {"G04P5.", false},
      {"G4P500", false}, {"(M301)", false}, {"/M301", false},  {"M301 (a)", false},
      {"g04P5", false},  {"G04p5", false},  {"M301;", false},  {"M501", false},
  };
  for (const auto& [text, like] : cases) {
    GcodeLineReader reader;
    EXPECT_EQ(reader.Read(text).step_like, like) << text;
  }
}

// Motion is ten times the G number, which leaves room for one decimal: G1 is 10, G38.3 is 383 and
// G81 is 810. In "G0 G81 Z-5 R1" the G81 replaces the G0 before it. Compensation is 0 for G40, 1
// for G41 and 2 for G42. In both, -1 means that the line has no such code.
TEST(GcodeLineReader, FoldsTheWordsIntoFacts) {
  struct Case {
    std::string_view line;
    bool axis, non_motion_g, tool, end, call;
    int motion, compensation;
    // "N0030" gives true and 30. "N10.5" is not whole and gives false and 0, the same as a line
    // without an N word.
    bool n_word;
    std::int64_t n_value;
  } const cases[] = {
      {"G1 X10", true, false, false, false, false, 10, -1, false, 0},
      {"G4 P500", false, true, false, false, false, -1, -1, false, 0},
      {"G04 X1.", true, true, false, false, false, -1, -1, false, 0},
      {"G4.0 X1", true, true, false, false, false, -1, -1, false, 0},
      {"G10 L2 P1 X0", true, true, false, false, false, -1, -1, false, 0},
      {"G92 X0 Y0", true, true, false, false, false, -1, -1, false, 0},
      {"G0 G81 Z-5 R1", true, false, false, false, false, 810, -1, false, 0},
      {"G38.3 Z-1", true, false, false, false, false, 383, -1, false, 0},
      {"G38.6 Z-1", true, false, false, false, false, -1, -1, false, 0},
      {"G41 D1 G1 X0", true, false, false, false, false, 10, 1, false, 0},
      {"G42", false, false, false, false, false, -1, 2, false, 0},
      {"G40", false, false, false, false, false, -1, 0, false, 0},
      {"T2 M6", false, false, true, false, false, -1, -1, false, 0},
      {"M06", false, false, true, false, false, -1, -1, false, 0},
      {"M2", false, false, false, true, false, -1, -1, false, 0},
      {"M02", false, false, false, true, false, -1, -1, false, 0},
      {"M030", false, false, false, true, false, -1, -1, false, 0},
      {"M300", false, false, false, false, false, -1, -1, false, 0},
      {"M3 S1000", false, false, false, false, false, -1, -1, false, 0},
      {"M98 P100", false, false, false, false, true, -1, -1, false, 0},
      {"M99", false, false, false, false, true, -1, -1, false, 0},
      {"N0030 X1", true, false, false, false, false, -1, -1, true, 30},
      {"N10.5 X1", true, false, false, false, false, -1, -1, false, 0},
      {"#1=2 X1 M30", false, false, false, false, false, -1, -1, false, 0},
  };
  // M codes go by value: "M02" and "M030" end the program as "M2" does, and "M300" does not. axis
  // goes by the letter alone, so the X of "G04 X1." sets it beside non_motion_g. An unreadable
  // line gives no facts, whatever words it holds.
  for (const auto& c : cases) {
    GcodeLineReader reader;
    const GcodeLine& line = reader.Read(c.line);
    EXPECT_EQ(line.axis, c.axis) << c.line;
    EXPECT_EQ(line.non_motion_g, c.non_motion_g) << c.line;
    EXPECT_EQ(line.tool_change, c.tool) << c.line;
    EXPECT_EQ(line.end_word, c.end) << c.line;
    EXPECT_EQ(line.call, c.call) << c.line;
    EXPECT_EQ(line.motion, c.motion) << c.line;
    EXPECT_EQ(line.compensation, c.compensation) << c.line;
    EXPECT_EQ(line.n_word, c.n_word) << c.line;
    EXPECT_EQ(line.n_value, c.n_value) << c.line;
  }
}

TEST(GcodeLineReader, NumbersTextAndValue) {
  GcodeLineReader reader(true);
  reader.Read("X-.5 Y+12.250 Z0001 A123456789012345678901234");
  const auto words = reader.Words();
  // ASSERT, not EXPECT: with fewer words the indexing below would run out of bounds.
  ASSERT_EQ(words.size(), 4u);
  EXPECT_DOUBLE_EQ(words[0].number.Value(), -0.5);
  EXPECT_DOUBLE_EQ(words[1].number.Value(), 12.25);
  EXPECT_EQ(words[1].Text(), "+12.250");
  EXPECT_DOUBLE_EQ(words[2].number.Value(), 1.0);
  EXPECT_FALSE(words[2].number.point);
  EXPECT_TRUE(words[3].text_cut);
  EXPECT_EQ(words[3].Text().size(), GcodeWord::kTextMax);
}

// The modal state: one row per line, the state after it.
TEST(GcodeProgramReader, ModalStateAndProgramEnd) {
  // motion stays until another motion code replaces it, so X10 still has the 0 of G0. cycle
  // follows it: true at 810, 730 and 830, false again from G80 or G1 on. compensation holds from
  // G41 to G40. end is true on the ending line alone, while after_end starts there and stays.
  struct Row {
    std::string_view line;
    int motion;
    bool compensation, cycle, end, after_end;
  } const rows[] = {
      {"%", -1, false, false, false, false},
      {"O1234", -1, false, false, false, false},
      {"G0 X0 Y0", 0, false, false, false, false},
      {"X10", 0, false, false, false, false},
      {"G41 D1 G1 X5", 10, true, false, false, false},
      {"#1=2", 10, true, false, false, false},  // unreadable: nothing changes
      {"G40 G0 X0", 0, false, false, false, false},
      {"G81 Z-5 R1", 810, false, true, false, false},
      {"X5", 810, false, true, false, false},
      {"G73 X6", 730, false, true, false, false},
      {"G80", 800, false, false, false, false},
      {"G83 Z-1", 830, false, true, false, false},
      {"G1 X0", 10, false, false, false, false},
      {"M98 P100", 10, false, false, false, false},
      {"#5 M30", 10, false, false, false, false},  // unreadable: no end
      {"M030", 10, false, false, true, true},
      {"G0 X0", 0, false, false, false, true},
      {"#1", 0, false, false, false, true},
      {"%", 0, false, false, false, true},
  };
  GcodeLineReader reader;
  // One program reader takes all the rows, so each row depends on those above it and cannot be
  // moved or removed on its own.
  GcodeProgramReader program;
  for (const Row& r : rows) {
    const GcodeLineState s = program.Next(reader.Read(r.line));
    EXPECT_EQ(s.motion, r.motion) << r.line;
    EXPECT_EQ(s.compensation, r.compensation) << r.line;
    EXPECT_EQ(s.cycle, r.cycle) << r.line;
    EXPECT_EQ(s.program_end, r.end) << r.line;
    EXPECT_EQ(s.after_end, r.after_end) << r.line;
  }
}

// The first '%' opens the program and the second ends it without any M30. Both flags are true on
// that second '%'; the line after it is past the end but is not itself an end.
TEST(GcodeProgramReader, TheSecondTapeLineEndsTheProgram) {
  GcodeLineReader reader;
  GcodeProgramReader program;
  const std::string_view lines[] = {"%", "G0 X1", "%", "G0 X2"};
  std::vector<bool> after;
  std::vector<bool> end;
  for (const std::string_view line : lines) {
    const GcodeLineState s = program.Next(reader.Read(line));
    after.push_back(s.after_end);
    end.push_back(s.program_end);
  }
  EXPECT_EQ(after, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(end, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
}  // namespace kvt7
