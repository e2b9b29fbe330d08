#include "core/text/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7 {
namespace {

// A number rounded to three decimals, without trailing zeros.
std::string Num(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  std::string s = buffer;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string Point(const MotionPoint& p) { return Num(p.x) + " " + Num(p.y) + " " + Num(p.z); }

std::string IssueName(MotionIssue issue) {
  switch (issue) {
    case MotionIssue::kUnreadableLine:
      return "unreadable";
    case MotionIssue::kTooManyWords:
      return "too many words";
    case MotionIssue::kWordTwice:
      return "word twice";
    case MotionIssue::kCodeNotRead:
      return "code";
    case MotionIssue::kNoMotionMode:
      return "no mode";
    case MotionIssue::kValueOutOfRange:
      return "out of range";
    case MotionIssue::kArcNoCentre:
      return "no centre";
    case MotionIssue::kArcRadiusMismatch:
      return "radius mismatch";
    case MotionIssue::kArcRadiusTooSmall:
      return "radius too small";
    case MotionIssue::kArcFullCircleByR:
      return "full circle by R";
    case MotionIssue::kArcCentreAndR:
      return "centre and R";
    case MotionIssue::kCycleNoR:
      return "cycle no R";
    case MotionIssue::kCycleNoZ:
      return "cycle no Z";
    case MotionIssue::kCycleRepeatsNotRead:
      return "cycle repeats";
    case MotionIssue::kMotionNotRead:
      return "motion not read";
    case MotionIssue::kReferenceNoTarget:
      return "reference no target";
    case MotionIssue::kMachineNoTarget:
      return "machine no target";
    case MotionIssue::kTransformNotRead:
      return "transform";
    case MotionIssue::kCallNotRead:
      return "call";
    case MotionIssue::kAxisNotRead:
      return "axis";
    case MotionIssue::kFeedMissing:
      return "no feed";
  }
  return "?";
}

// What the reader gives, one line of text per event:
//   "LINE G0 X Y Z"                     a straight move (G0 rapid, G1 feed)
//   "LINE G2 X Y Z c CX CY CZ s SWEEP l LENGTH"   an arc (G2, G3)
//   "LINE dwell SECONDS", "LINE note REASON"
// with a "*" after the kind for a move of a canned cycle.
struct Recorder : MotionSink {
  std::vector<std::string> events;
  bool with_lengths = false;

  void Move(const MotionEvent& e) override {
    std::string s = std::to_string(e.line) + " ";
    switch (e.kind) {
      case MoveKind::kRapid:
        s += "G0";
        break;
      case MoveKind::kFeed:
        s += "G1";
        break;
      case MoveKind::kArcCw:
        s += "G2";
        break;
      case MoveKind::kArcCcw:
        s += "G3";
        break;
    }
    if ((e.flags & kMoveCycle) != 0) s += "*";
    s += " " + Point(e.to);
    if (IsArc(e.kind)) {
      s += " c " + Point(e.centre) + " s " + Num(e.sweep) + " l " + Num(e.length);
    } else if (with_lengths) {
      s += " l " + Num(e.length);
    }
    events.push_back(s);
  }
  void Dwell(std::int64_t line, double seconds) override {
    events.push_back(std::to_string(line) + " dwell " + Num(seconds));
  }
  void Note(const MotionNote& note) override {
    events.push_back(std::to_string(note.line) + " note " + IssueName(note.issue));
  }
};

std::vector<std::string> Read(std::string_view program, bool with_lengths = false) {
  Recorder recorder;
  recorder.with_lengths = with_lengths;
  MotionReader reader(recorder);
  while (!program.empty()) {
    const std::size_t end = program.find('\n');
    reader.Line(program.substr(0, end));
    program = end == std::string_view::npos ? std::string_view() : program.substr(end + 1);
  }
  return recorder.events;
}

struct MotionCase {
  const char* name;
  const char* program;
  std::vector<std::string> events;
};

// Sweeps in radians: pi/2 1.571, pi 3.142, pi/3 1.047, 5pi/3 5.236, 2pi
// 6.283, 4pi 12.566, 3pi/2 4.712.
TEST(MotionReader, MovesOfSmallPrograms) {
  const MotionCase cases[] = {
      {"absolute and incremental",
       "G90 G0 X10 Y5\nG91 G1 X-5 Z-2 F100\nG90 X0",
       {"1 G0 10 5 0", "2 G1 5 5 -2", "3 G1 0 5 -2"}},
      {"inches, then mm; the position stays in mm",
       "G20 G0 X1 Y2\nG21 G1 X10 F100",
       {"1 G0 25.4 50.8 0", "2 G1 10 50.8 0"}},
      {"inch feed and incremental moves",
       "G20 G91 G1 X.5 F10\nG21 X1",
       {"1 G1 12.7 0 0", "2 G1 13.7 0 0"}},
      // A quarter circle of radius 10 about the origin: length 10 pi / 2.
      {"G17 G3 by I J",
       "G0 X10 Y0\nG3 X0 Y10 I-10 J0 F100",
       {"1 G0 10 0 0", "2 G3 0 10 0 c 0 0 0 s 1.571 l 15.708"}},
      {"G90.1: the centre absolute",
       "G90.1 G0 X10 Y0\nG3 X0 Y10 I0 J0 F100",
       {"1 G0 10 0 0", "2 G3 0 10 0 c 0 0 0 s 1.571 l 15.708"}},
      // R 5 over a chord of 10: a half circle about (5, 0), clockwise over
      // the top.
      {"G2 by R, half a turn",
       "G0 X0 Y0\nG2 X10 Y0 R5 F100",
       {"1 G0 0 0 0", "2 G2 10 0 0 c 5 0 0 s -3.142 l 15.708"}},
      // R 10 over a chord of 10: the centre 10 sin 60 = 8.660 below the
      // chord's middle, 60 degrees turned: length 10 pi / 3.
      {"G2 by R, less than half a turn",
       "G0 X0 Y0\nG2 X10 Y0 R10 F100",
       {"1 G0 0 0 0", "2 G2 10 0 0 c 5 -8.66 0 s -1.047 l 10.472"}},
      // R -10: the other centre, 300 degrees turned: length 50 pi / 3.
      {"G2 by negative R, more than half a turn",
       "G0 X0 Y0\nG2 X10 Y0 R-10 F100",
       {"1 G0 0 0 0", "2 G2 10 0 0 c 5 8.66 0 s -5.236 l 52.36"}},
      {"G3 by R and by negative R",
       "G0 X0 Y0\nG3 X10 Y0 R10 F100\nG3 X0 Y0 R-10",
       {"1 G0 0 0 0", "2 G3 10 0 0 c 5 8.66 0 s 1.047 l 10.472",
        "3 G3 0 0 0 c 5 8.66 0 s 5.236 l 52.36"}},
      {"a full circle, and one by I alone",
       "G0 X10 Y0\nG2 X10 Y0 I-10 J0 F100\nG3 I-10",
       {"1 G0 10 0 0", "2 G2 10 0 0 c 0 0 0 s -6.283 l 62.832",
        "3 G3 10 0 0 c 0 0 0 s 6.283 l 62.832"}},
      // One turn of 20 pi down 3: sqrt((20 pi)^2 + 9) = 62.903; two turns
      // (P2) down 6: sqrt((40 pi)^2 + 36) = 125.807.
      {"helices",
       "G0 X10 Y0 Z0\nG3 X10 Y0 Z-3 I-10 F100\nG3 X10 Y0 Z-9 I-10 P2",
       {"1 G0 10 0 0", "2 G3 10 0 -3 c 0 0 0 s 6.283 l 62.903",
        "3 G3 10 0 -9 c 0 0 -3 s 12.566 l 125.807"}},
      // G18 turns in (Z, X) seen from +Y: from Z10 to X10 about the origin
      // is a quarter counter-clockwise, three quarters clockwise (15 pi).
      {"G18 arcs by I K",
       "G18 G0 X0 Z10\nG3 X10 Z0 I0 K-10 F100\nG0 X0 Z10\nG2 X10 Z0 K-10",
       {"1 G0 0 0 10", "2 G3 10 0 0 c 0 0 0 s 1.571 l 15.708", "3 G0 0 0 10",
        "4 G2 10 0 0 c 0 0 0 s -4.712 l 47.124"}},
      {"G19 arcs by J K, and by R",
       "G19 G0 Y10 Z0\nG3 Y0 Z10 J-10 K0 F100\nG2 Y10 Z0 R10",
       {"1 G0 0 10 0", "2 G3 0 0 10 c 0 0 0 s 1.571 l 15.708",
        "3 G2 0 10 0 c 0 0 0 s -1.571 l 15.708"}},
      {"G92 offsets and their clearing",
       "G0 X10 Y1\nG92 X0\nG0 X5\nG91 X1\nG90 G92.1\nG0 X5",
       {"1 G0 10 1 0", "3 G0 15 1 0", "4 G0 16 1 0", "6 G0 5 1 0"}},
      {"G92 in inches", "G0 X10\nG20 G92 X1\nG0 X2", {"1 G0 10 0 0", "3 G0 35.4 0 0"}},
      {"G92 shifts arc centres given absolute",
       "G0 X10\nG92 X0\nG90.1 G0 X10\nG3 X0 Y10 I0 J0",
       {"1 G0 10 0 0", "3 G0 20 0 0", "4 note no feed", "4 G3 10 10 0 c 10 0 0 s 1.571 l 15.708"}},
      {"G52 local offset", "G52 X100\nG0 X1\nG52 X0\nG0 X1", {"2 G0 101 0 0", "4 G0 1 0 0"}},
      {"G53: machine coordinates, in one line only",
       "G0 X10\nG92 X0\nG53 X2 Z-1\nX1",
       {"1 G0 10 0 0", "3 G0 2 0 -1", "4 G0 11 0 -1"}},
      {"G28 and G30 to their targets; without one skipped",
       "G0 X10 Y10 Z5\nG91 G28 Z0\nG90 G28 X0 Y0\nG28\nG30 Z20\nG53",
       {"1 G0 10 10 5", "2 G0 10 10 5", "3 G0 0 0 5", "4 note reference no target", "5 G0 0 0 20",
        "6 note machine no target"}},
      // Initial level 10, R at 2, depth -2; G99 back to R after each hole.
      {"G81 with G99",
       "G0 X0 Y0 Z10\nG99 G81 X5 Y5 Z-2 R2 F100\nX15\nG80\nG0 X0",
       {"1 G0 0 0 10", "2 G0* 5 5 10", "2 G0* 5 5 2", "2 G1* 5 5 -2", "2 G0* 5 5 2", "3 G0* 15 5 2",
        "3 G1* 15 5 -2", "3 G0* 15 5 2", "5 G0 0 5 2"}},
      // G98: back to the initial level 10 after each hole.
      {"G81 with G98",
       "G0 X0 Y0 Z10\nG98 G81 X5 Y5 Z-2 R2 F100\nX15",
       {"1 G0 0 0 10", "2 G0* 5 5 10", "2 G0* 5 5 2", "2 G1* 5 5 -2", "2 G0* 5 5 10",
        "3 G0* 15 5 10", "3 G0* 15 5 2", "3 G1* 15 5 -2", "3 G0* 15 5 10"}},
      // G91: R is 8 below the initial level 10, the depth 4 below R; L2 two
      // holes 5 apart.
      {"G81 under G91 with L",
       "G0 X0 Y0 Z10\nG91 G98 G81 X5 Z-4 R-8 L2 F100",
       {"1 G0 0 0 10", "2 G0* 5 0 10", "2 G0* 5 0 2", "2 G1* 5 0 -2", "2 G0* 5 0 10",
        "2 G0* 10 0 10", "2 G0* 10 0 2", "2 G1* 10 0 -2", "2 G0* 10 0 10"}},
      // L0 keeps the cycle's data and drills nothing; repeats that are not a
      // whole number of 0 or more leave the line unread, its data too.
      {"G81 with L0, L-3 and L2.5",
       "G0 X0 Y0 Z10\nG99 G81 X5 Z-2 R2 L0 F100\nG81 X6 Z-3 R1 L-3\nX7 L2.5\nX8",
       {"1 G0 0 0 10", "3 note cycle repeats", "4 note cycle repeats", "5 G0* 8 0 10",
        "5 G0* 8 0 2", "5 G1* 8 0 -2", "5 G0* 8 0 2"}},
      // Pecks of 3 from R 1 to -6: down to -2 and -5, each time back to R and
      // down again, then to -6.
      {"G83 pecks",
       "G0 X0 Y0 Z5\nG99 G83 Z-6 R1 Q3 F100",
       {"1 G0 0 0 5", "2 G0* 0 0 1", "2 G1* 0 0 -2", "2 G0* 0 0 1", "2 G0* 0 0 -2", "2 G1* 0 0 -5",
        "2 G0* 0 0 1", "2 G0* 0 0 -5", "2 G1* 0 0 -6", "2 G0* 0 0 1"}},
      {"G82 dwells at the bottom, G85 feeds out",
       "G0 Z5\nG99 G82 X1 Z-1 R1 P500 F100\nG85 X2",
       {"1 G0 0 0 5", "2 G0* 1 0 5", "2 G0* 1 0 1", "2 G1* 1 0 -1", "2 dwell 0.5", "2 G0* 1 0 1",
        "3 G0* 2 0 1", "3 G1* 2 0 -1", "3 G1* 2 0 1"}},
      {"G84 taps in and out, G98 then up to the initial level",
       "G0 Z5\nG98 G84 X1 Z-1 R1 F100",
       {"1 G0 0 0 5", "2 G0* 1 0 5", "2 G0* 1 0 1", "2 G1* 1 0 -1", "2 G1* 1 0 1", "2 G0* 1 0 5"}},
      {"a cycle below its R plane goes up to it first",
       "G0 Z0\nG99 G81 X1 Z-1 R2 F100",
       {"1 G0 0 0 0", "2 G0* 0 0 2", "2 G0* 1 0 2", "2 G1* 1 0 -1", "2 G0* 1 0 2"}},
      {"a cycle in G18 drills along Y",
       "G18 G0 Y10\nG99 G81 X1 Z1 Y-1 R2 F100",
       {"1 G0 0 10 0", "2 G0* 1 10 1", "2 G0* 1 2 1", "2 G1* 1 -1 1", "2 G0* 1 2 1"}},
      {"R and depth are cleared by G80",
       "G0 Z5\nG81 X1 Z-1 R1 F100\nG80\nG81 X2",
       {"1 G0 0 0 5", "2 G0* 1 0 5", "2 G0* 1 0 1", "2 G1* 1 0 -1", "2 G0* 1 0 5",
        "4 note cycle no R"}},
      {"a cycle with no depth", "G81 X1 R1", {"1 note cycle no Z"}},
      {"dwells",
       "G04 P1500\nG4 X2\nG04 U0.5\nG4",
       {"1 dwell 1.5", "2 dwell 2", "3 dwell 0.5", "4 dwell 0"}},
      {"nothing after the program end", "G0 X1\nM30\nG0 X5\n#1=2", {"1 G0 1 0 0"}},
      {"lines that cannot be read change nothing",
       "G0 X1\n#1=2\nG2 X5 Y0\nG0 Y1\nG2 X10 Y0 I3 J0\nG2 X10 R2\nG2 X1 Y1 R5\nG2 X5 I1 R1",
       {"1 G0 1 0 0", "2 note unreadable", "3 note no centre", "4 G0 1 1 0",
        "5 note radius mismatch", "6 note radius too small", "7 note full circle by R",
        "8 note centre and R"}},
      {"modes and codes not read",
       "X5\nG38.2 Z-10\nG0 X1\nG68 X0 Y0 R45\nG12 I5\nG1 X1 X2",
       {"1 note no mode", "2 note motion not read", "3 G0 1 0 0", "4 note transform", "5 note code",
        "6 note word twice"}},
      {"lengths beyond a kilometre are not read",
       "G0 X1000000\nG0 X1000000.001\nG1 F1000001 Y1",
       {"1 G0 1000000 0 0", "2 note out of range", "3 G1 1000000 1 0"}},
      {"calls and other axes are noted, the rest drawn",
       "M98 P1000\nG0 X1 A90",
       {"1 note call", "2 note axis", "2 G0 1 0 0"}},
      {"a feed move without a feed, noted once until an F",
       "G1 X1\nX2\nF100 X3\nG1 X4 F0\nG3 X4 I1",
       {"1 note no feed", "1 G1 1 0 0", "2 G1 2 0 0", "3 G1 3 0 0", "4 note no feed", "4 G1 4 0 0",
        "5 G3 4 0 0 c 5 0 0 s 6.283 l 6.283"}},
      {"comments, block delete and blank lines", "(G0 X9)\n/G0 X1 ;G0 X8\n\n%", {"2 G0 1 0 0"}},
  };
  for (const MotionCase& c : cases) {
    EXPECT_EQ(Read(c.program), c.events) << c.name;
  }
}

TEST(MotionReader, LengthsOfStraightMoves) {
  // From the start (0, 0, 0): sqrt(100 + 25) = 11.180; sqrt(25 + 4) =
  // 5.385; sqrt(9 + 16 + 16) = 6.403.
  EXPECT_EQ(Read("G0 X10 Y5\nG91 G1 X-5 Z-2 F100\nG90 G0 X2 Y1 Z2", true),
            (std::vector<std::string>{"1 G0 10 5 0 l 11.18", "2 G1 5 5 -2 l 5.385",
                                      "3 G0 2 1 2 l 6.403"}));
}

// Whole lines or lines in pieces: the same moves.
TEST(MotionReader, ReadsLinesInPieces) {
  const std::string_view program[] = {"G0 X10.5 Y-2 (start)", "G2 X0.5 Y-2 R5 F1200",
                                      "G81 X1 Y1 Z-1. R2"};
  Recorder whole;
  MotionReader a(whole);
  for (const std::string_view line : program) a.Line(line);
  Recorder pieces;
  MotionReader b(pieces);
  for (const std::string_view line : program) {
    for (const char c : line) b.Feed(&c, 1);
    b.End();
  }
  EXPECT_EQ(pieces.events, whole.events);
  EXPECT_EQ(b.number(), 3);
  EXPECT_TRUE(b.state().cycle);
}

TEST(MotionStore, AMoveKeepsItsLineKindAndSource) {
  const MoveKind kinds[] = {MoveKind::kRapid, MoveKind::kFeed, MoveKind::kArcCw, MoveKind::kArcCcw};
  const std::uint8_t sources[] = {0, kMoveCycle, kMoveMachine, kMoveReference};
  // Lines past the last one a move carries carry that one.
  const std::pair<std::int64_t, std::uint32_t> lines[] = {
      {1, 1},
      {4096, 4096},
      {MotionMove::kLastLine, MotionMove::kLastLine},
      {std::int64_t{MotionMove::kLastLine} + 1, MotionMove::kLastLine},
      {std::int64_t{1} << 40, MotionMove::kLastLine}};
  for (const MoveKind kind : kinds) {
    for (const std::uint8_t source : sources) {
      for (const auto& [line, kept] : lines) {
        MotionMove m;
        m.Set(line, kind, source);
        EXPECT_EQ(m.line(), kept) << line;
        EXPECT_EQ(m.kind(), kind);
        EXPECT_EQ(m.flags(), source);
        m.MoveLine(-1);
        EXPECT_EQ(m.line(), kept - 1);
        EXPECT_EQ(m.kind(), kind);
        EXPECT_EQ(m.flags(), source);
      }
    }
  }
}

TEST(MotionStore, KeepsTheMovesCompactly) {
  MotionStore store;
  MotionReader reader(store);
  for (const std::string_view line :
       {"G0 X10 Y0", "(no move)", "G3 X0 Y10 I-10 F100", "G1 Z-1", "G81 X5 Y5 Z-2 R1"}) {
    reader.Line(line);
  }
  const MotionMoves& m = store.moves();
  // The hole from Z-1: up to R, over it, down and back up.
  ASSERT_EQ(m.moves.size(), 7u);
  ASSERT_EQ(m.arcs.size(), 1u);
  EXPECT_EQ(m.arcs[0].move, 1u);
  EXPECT_EQ(m.moves[1].line(), 3u);
  EXPECT_EQ(m.moves[1].kind(), MoveKind::kArcCcw);
  EXPECT_EQ(m.ArcOf(1), &m.arcs[0]);
  EXPECT_EQ(m.ArcOf(0), nullptr);
  EXPECT_EQ(m.ArcOf(2), nullptr);
  EXPECT_EQ(m.FirstMoveOf(1), 0u);
  EXPECT_EQ(m.FirstMoveOf(2), 1u);  // line 2 has none: the next line's
  EXPECT_EQ(m.FirstMoveOf(4), 2u);
  EXPECT_EQ(m.FirstMoveOf(5), 3u);
  EXPECT_EQ(m.FirstMoveOf(6), m.moves.size());
  EXPECT_EQ(m.moves[3].flags() & kMoveCycle, kMoveCycle);
  EXPECT_EQ(Point(m.StartOf(0)), "0 0 0");
  EXPECT_EQ(Point(m.StartOf(2)), "0 10 0");
  // Along the arc: halfway is at 45 degrees on the circle of radius 10.
  EXPECT_EQ(Point(PointOn(m, 1, 0.5)), "7.071 7.071 0");
  EXPECT_EQ(Point(PointOn(m, 1, 1)), "0 10 0");
  EXPECT_EQ(Point(PointOn(m, 2, 0.5)), "0 10 -0.5");
}

TEST(MotionStore, PointsOnArcsInEveryPlane) {
  MotionStore store;
  MotionReader reader(store);
  // Quarter circles from the first axis to the second, about the origin,
  // rising 2 along the normal.
  for (const std::string_view line :
       {"G17 G0 X10 Y0 Z0", "G3 X0 Y10 Z2 I-10 F1", "G18 G0 X0 Y0 Z10", "G3 X10 Z0 Y2 K-10",
        "G19 G0 X0 Y10 Z0", "G3 Y0 Z10 X2 J-10"}) {
    reader.Line(line);
  }
  const MotionMoves& m = store.moves();
  ASSERT_EQ(m.moves.size(), 6u);
  EXPECT_EQ(Point(PointOn(m, 1, 0.5)), "7.071 7.071 1");
  EXPECT_EQ(Point(PointOn(m, 3, 0.5)), "7.071 1 7.071");
  EXPECT_EQ(Point(PointOn(m, 5, 0.5)), "1 7.071 7.071");
}

}  // namespace
}  // namespace kvt7
