#include "core/convert/program_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvt7 {
namespace {

using Range = ProgramFigures::Range;
using Tool = ProgramFigures::Tool;

// A small part program, its figures worked out by hand below.
constexpr std::string_view kPart =
    "%\r\n"                       //  1
    "O1000 (PART)\r\n"            //  2
    "G21 G90 G17\r\n"             //  3
    "T1 M6\r\n"                   //  4
    "S1000 M3\r\n"                //  5
    "G0 X0 Y0 Z5\r\n"             //  6 rapid 5 (from 0 0 0)
    "G1 Z-1 F100\r\n"             //  7 feed 6 at 100: 3.6 s
    "X30\r\n"                     //  8 feed 30 at 100: 18 s
    "G3 X30 Y20 I0 J10 F200\r\n"  //  9 half circle about 30 10: 10 pi = 31.416 at 200: 9.425 s
    "G04 P2000\r\n"               // 10 dwell 2 s
    "T2 M6\r\n"                   // 11
    "G0 Z5\r\n"                   // 12 rapid 6
    "G0 X0 Y0\r\n"                // 13 rapid sqrt(30^2 + 20^2) = 36.056
    "M30\r\n";                    // 14
// Rapid 5 + 6 + 36.056 = 47.056 mm: at 5000 mm/min 0.565 s, at 1000 2.823 s.
// Feed 6 + 30 + 31.416 = 67.416 mm in 31.025 s. The arc passes x 40 (at
// angle 0); the path spans x 0..40, y 0..20, z -1..5.

ProgramFigureSettings Settings(std::string start_line, double rapid_rate, double stop_time) {
  ProgramFigureSettings s;
  s.settings.StartLineText = std::move(start_line);
  s.settings.DwellText = "500";
  s.rapid_rate = rapid_rate;
  s.stop_time = stop_time;
  return s;
}

TEST(ProgramFigures, OfASmallProgram) {
  // A block after each of the 14 lines: 14 stops of 0.5 s dwell and 2 s to
  // press, 35 s.
  const ProgramFigures f = FiguresOfText(kPart, CodePage::kGbk936, Settings("1", 5000, 2));
  EXPECT_EQ(f.lines, 14);
  EXPECT_EQ(f.motion_lines, 6);
  EXPECT_EQ(f.rapid_moves, 3);
  EXPECT_EQ(f.feed_moves, 2);
  EXPECT_EQ(f.arc_moves, 1);
  EXPECT_EQ(f.step_blocks, 0);
  EXPECT_EQ(f.stops, 14);
  ASSERT_TRUE(f.x && f.y && f.z);
  EXPECT_EQ(*f.x, (Range{0, 40}));
  EXPECT_EQ(*f.y, (Range{0, 20}));
  EXPECT_EQ(*f.z, (Range{-1, 5}));
  EXPECT_NEAR(f.rapid_length_mm, 47.056, 1e-3);
  EXPECT_NEAR(f.feed_length_mm, 67.416, 1e-3);
  EXPECT_EQ(f.tools, (std::vector<Tool>{{1, 4}, {2, 11}}));
  EXPECT_EQ(f.feed, (Range{100, 200}));
  EXPECT_EQ(f.spindle, (Range{1000, 1000}));
  EXPECT_TRUE(f.unread.empty());
  EXPECT_NEAR(f.time_s.feed, 31.025, 1e-3);
  EXPECT_NEAR(f.time_s.rapid, 0.565, 1e-3);
  EXPECT_NEAR(f.time_s.dwell, 2, 1e-9);
  EXPECT_NEAR(f.time_s.stops, 35, 1e-9);
  EXPECT_NEAR(f.time_s.total_without_stops, 33.590, 1e-3);
  EXPECT_NEAR(f.time_s.total, 68.590, 1e-3);
}

TEST(ProgramFigures, StopsByTheRulesAndTheStartLine) {
  struct Case {
    const char* name;
    std::string start_line;
    TStepRules rules;
    std::int64_t stops;
  };
  TStepRules motion;
  motion.OnlyMotion = true;  // lines 6 7 8 9 12 13
  TStepRules idle;
  idle.SkipIdle();  // not after 1 (tape), 2 (name) and 14 (the end)
  TStepRules every;
  every.Every = 4;  // lines 1, 5, 9, 13
  const Case cases[] = {
      {"every line", "1", {}, 14},     {"from line 10", "10", {}, 5},
      {"motion only", "1", motion, 6}, {"idle skipped", "1", idle, 11},
      {"every 4th", "1", every, 4},    {"past the end", "15", {}, 0},
  };
  for (const Case& c : cases) {
    ProgramFigureSettings s = Settings(c.start_line, 5000, 1);
    s.rules = c.rules;
    const ProgramFigures f = FiguresOfText(kPart, CodePage::kGbk936, s);
    EXPECT_EQ(f.stops, c.stops) << c.name;
    // Each stop: the block's 0.5 s dwell and 1 s to press.
    EXPECT_NEAR(f.time_s.stops, 1.5 * static_cast<double>(c.stops), 1e-9) << c.name;
  }
}

TEST(ProgramFigures, RapidRate) {
  const ProgramFigures f = FiguresOfText(kPart, CodePage::kGbk936, Settings("1", 1000, 0));
  EXPECT_NEAR(f.time_s.rapid, 2.823, 1e-3);
  EXPECT_NEAR(f.time_s.stops, 7, 1e-9);  // 14 blocks of 0.5 s
}

// The part processed from line 12 on: blocks after lines 12, 13 and 14, whose
// dwell lines are 14, 17 and 20 of the text; M30 is now line 18, so the
// motion reader read two of the blocks' dwells, which are no dwell of the
// program's own.
TEST(ProgramFigures, StepBlocksInTheText) {
  std::string text(kPart.substr(0, kPart.find("G0 Z5")));
  text += "G0 Z5\r\nM301\r\nG04P500\r\nG0 X0 Y0\r\nM301\r\nG04P500\r\nM30\r\nM301\r\nG04P500\r\n";
  const ProgramFigures f = FiguresOfText(text, CodePage::kGbk936, Settings("21", 5000, 2));
  EXPECT_EQ(f.lines, 20);
  EXPECT_EQ(f.step_blocks, 3);
  EXPECT_EQ(f.stops, 0);
  EXPECT_NEAR(f.time_s.dwell, 2, 1e-9);
  EXPECT_NEAR(f.time_s.stops, 3 * 2.5, 1e-9);
  EXPECT_EQ(f.motion_lines, 6);
  EXPECT_NEAR(f.time_s.total_without_stops, 33.590, 1e-3);
}

// A negative dwell waits nothing: it takes no time off the other dwells, and
// blocks whose dwell is negative cost only the press.
TEST(ProgramFigures, NegativeDwellsWaitNothing) {
  struct Case {
    const char* name;
    std::string text;
    std::string start_line;
    std::string dwell;
    double dwell_s;
    double stops_s;
  };
  const Case cases[] = {
      {"the program's own", "G4 P-5000\r\nG4 P1000\r\n", "9", "500", 1, 0},
      {"the blocks to insert", "G4 P1000\r\nG4 P1000\r\n", "1", "-1000", 2, 2 * 1},
      {"the blocks in the text", "G4 P1000\r\nM301\r\nG04P-1000\r\n", "9", "500", 1, 1},
  };
  for (const Case& c : cases) {
    ProgramFigureSettings s = Settings(c.start_line, 5000, 1);
    s.settings.DwellText = c.dwell;
    const ProgramFigures f = FiguresOfText(c.text, CodePage::kGbk936, s);
    EXPECT_NEAR(f.time_s.dwell, c.dwell_s, 1e-9) << c.name;
    EXPECT_NEAR(f.time_s.stops, c.stops_s, 1e-9) << c.name;
    EXPECT_NEAR(f.time_s.total, c.dwell_s + c.stops_s, 1e-9) << c.name;
  }
}

TEST(ProgramFigures, WithoutMotionAndWithLinesNotRead) {
  const ProgramFigures f = FiguresOfText("#1=2\r\n(only a comment)\r\nG1 X1\r\nG2 X5\r\n",
                                         CodePage::kUtf8, Settings("1", 5000, 0));
  EXPECT_EQ(f.lines, 4);
  EXPECT_EQ(f.motion_lines, 1);
  EXPECT_EQ(f.unread, (std::vector<MotionNote>{{1, MotionIssue::kUnreadableLine},
                                               {3, MotionIssue::kFeedMissing},
                                               {4, MotionIssue::kArcNoCentre}}));
  EXPECT_NEAR(f.time_s.feed, 0, 1e-12);  // no feed: not counted

  const ProgramFigures none = FiguresOfText("(x)\r\nM30", CodePage::kUtf8, Settings("1", 5000, 0));
  EXPECT_EQ(none.lines, 2);  // the last line without a break counts
  EXPECT_FALSE(none.x);
  EXPECT_FALSE(none.feed);
  EXPECT_EQ(FiguresOfText("", CodePage::kUtf8, Settings("1", 5000, 0)).lines, 0);
}

// The extents are the path's: from where the first move starts, and arcs
// reach past their end points where they pass an axis direction, in every
// plane.
TEST(ProgramFigures, ExtentsOfArcs) {
  struct Case {
    const char* program;
    Range x, y, z;
  };
  const Case cases[] = {
      // The path starts at the program's start, (0, 0, 0).
      {"G1 X10 F100\nX20", {0, 20}, {0, 0}, {0, 0}},
      {"G0 X-5 Y7 Z3", {-5, 0}, {0, 7}, {0, 3}},
      // A full circle of radius 10 about the origin.
      {"G0 X10\nG2 X10 I-10 F1", {-10, 10}, {-10, 10}, {0, 0}},
      // Clockwise from (0, 0) to (10, 0) by R -10 about (5, 8.660): over the
      // top to y 18.660, x from 5 - 10 to 5 + 10.
      {"G2 X10 R-10 F1", {-5, 15}, {0, 18.660}, {0, 0}},
      // The short arc by R 10 rises to 10 - 8.660 = 1.340 only.
      {"G0 X0\nG2 X10 R10 F1", {0, 10}, {0, 1.340}, {0, 0}},
      // G18: a half circle from Z10 to Z-10 about the origin, counter-
      // clockwise in (Z, X): through X 10.
      {"G18 G0 Z10\nG3 Z-10 K-10 F1", {0, 10}, {0, 0}, {-10, 10}},
      // G19, clockwise in (Y, Z) from Y10 to Y-10: through Z -10.
      {"G19 G0 Y10\nG2 Y-10 J-10 F1", {0, 0}, {-10, 10}, {-10, 0}},
  };
  for (const Case& c : cases) {
    const ProgramFigures f = FiguresOfText(c.program, CodePage::kUtf8, Settings("1", 5000, 0));
    ASSERT_TRUE(f.x) << c.program;
    EXPECT_NEAR(f.x->min, c.x.min, 1e-3) << c.program;
    EXPECT_NEAR(f.x->max, c.x.max, 1e-3) << c.program;
    EXPECT_NEAR(f.y->min, c.y.min, 1e-3) << c.program;
    EXPECT_NEAR(f.y->max, c.y.max, 1e-3) << c.program;
    EXPECT_NEAR(f.z->min, c.z.min, 1e-3) << c.program;
    EXPECT_NEAR(f.z->max, c.z.max, 1e-3) << c.program;
  }
}

TEST(ProgramFigures, Json) {
  ProgramFigures f;
  f.lines = 3;
  f.motion_lines = 1;
  f.feed_moves = 1;
  f.stops = 3;
  f.x = Range{0, 1.5};
  f.y = Range{-0.25, 0};
  f.z = Range{0, 0};
  f.feed_length_mm = 1.5;
  f.tools = {{1, 2}};
  f.feed = Range{100, 100};
  f.unread = {{2, MotionIssue::kUnreadableLine}};
  f.time_s = {0.9, 0, 0, 1.5, 2.4, 0.9};
  EXPECT_EQ(FiguresJson(f),
            "{\n"
            "  \"lines\": 3,\n"
            "  \"motion_lines\": 1,\n"
            "  \"rapid_moves\": 0,\n"
            "  \"feed_moves\": 1,\n"
            "  \"arc_moves\": 0,\n"
            "  \"step_blocks\": 0,\n"
            "  \"stops\": 3,\n"
            "  \"extents\": {\"x\": [0, 1.5], \"y\": [-0.25, 0], \"z\": [0, 0]},\n"
            "  \"rapid_length_mm\": 0,\n"
            "  \"feed_length_mm\": 1.5,\n"
            "  \"tools\": [{\"t\": 1, \"line\": 2}],\n"
            "  \"feed\": [100, 100],\n"
            "  \"spindle\": null,\n"
            "  \"unread\": [\n"
            "    {\"line\": 2, \"reason\": \"the line cannot be read\"}\n"
            "  ],\n"
            "  \"time_s\": {\"feed\": 0.9, \"rapid\": 0, \"dwell\": 0, \"stops\": 1.5, \"total\": "
            "2.4, \"total_without_stops\": 0.9}\n"
            "}\n");
  EXPECT_NE(FiguresJson(ProgramFigures()).find("\"extents\": null"), std::string::npos);
}

}  // namespace
}  // namespace kvt7
