/*
 * Checks that a program path brought up to date by reading only some of the lines equals the path
 * of a read from the first line. A generated program goes through ProgramPathReader; then its
 * lines are edited, or it is read in parts that are joined, and a second reader takes over the
 * earlier path and goes on until it is done or the lines run out. ExpectSamePath holds the result
 * against a fresh whole read. The last test compares the same reader with FiguresOfText.
 */
#include "core/convert/program_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace kvt7 {
namespace {

using Lines = std::vector<std::string>;

// A program of about 20,000 lines over five checkpoints: feed moves, arcs
// by I J and by R, rapids, a drilling cycle, tool changes and feeds, lines
// without moves, ending with M30.
Lines Program() {
  // With these 6 lines, 2 at the end and 198 drilling branches that give 3 lines instead of 1, the
  // text has 6 + 20000 + 396 + 2 = 20404 lines. Edits below aim at some of them by index, so a
  // line added here shifts their targets.
  Lines lines = {"%", "O1000 (PART)", "G21 G90 G17", "T1 M6", "S8000 M3", "G0 X0 Y0 Z5"};
  char line[96];
  for (int i = 0; i < 20000; ++i) {
    // Quarters and eighths are exact both in binary and in the three decimals printed. For i = 3,
    // x is 111 + 0.75 = 111.75 and y is 159 % 150 + 0.375 = 9.375.
    const double x = (i * 37) % 200 + 0.25 * (i % 4);
    const double y = (i * 53) % 150 + 0.125 * (i % 8);
    // The first test that fits wins: i = 0, which fits them all, is a tool change, and i = 1717 =
    // 17 * 101 is a drilling cycle, not an arc.
    if (i % 997 == 0) {
      // The division and the remainder come before the sum, so the tools run from T1 to T5 and
      // start again: i = 4985 gives 5 % 5 = 0, which is T1.
      std::snprintf(line, sizeof line, "T%d M6", 1 + i / 997 % 5);
    } else if (i % 101 == 0) {
      // This branch makes three lines: the cycle, a line with X alone that drills again because
      // G81 is modal, and G80 to end the cycle, which the push shared by all branches adds.
      std::snprintf(line, sizeof line, "G99 G81 X%.3f Y%.3f Z-3. R1. F200", x, y);
      lines.push_back(line);
      lines.push_back("X5.");
      std::snprintf(line, sizeof line, "G80");
    } else if (i % 17 == 0) {
      // The points lie in a box of about 200 by 150, so no chord is longer than 250. Half of that
      // is 125, below the smallest radius of 150, so an arc through both points exists.
      std::snprintf(line, sizeof line, "G2 X%.3f Y%.3f R%d.", x, y, 150 + i % 100);
    } else if (i % 13 == 0) {
      std::snprintf(line, sizeof line, "(PASS %d)", i);
    } else if (i % 7 == 0) {
      std::snprintf(line, sizeof line, "G0 X%.3f Y%.3f Z%d.", x, y, i % 10);
    } else {
      std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f F%d", x, y, 100 + i % 1900);
    }
    lines.push_back(line);
  }
  lines.push_back("M30");
  lines.push_back("%");
  return lines;
}

ProgramPath ReadWhole(const Lines& lines, const ProgramFigureSettings& settings) {
  // The std::nullopt says that the text holds no step blocks of its own; the stops then come from
  // the settings alone.
  ProgramPathReader reader(settings, std::nullopt);
  for (const std::string& line : lines) reader.Line(line);
  return reader.Finish(static_cast<std::int64_t>(lines.size()));
}

// An edit: `count` lines at `at` (from the end when negative) replaced by
// `with`.
struct Edit {
  // The index counts from 0, while StartLineText counts lines from 1. A count of 0 inserts before
  // the line at this index, and an empty `with` only deletes.
  std::int64_t at = 0;
  std::int64_t count = 0;
  Lines with;
};

Lines Apply(const Lines& lines, const Edit& edit) {
  Lines out(lines.begin(), lines.begin() + edit.at);
  out.insert(out.end(), edit.with.begin(), edit.with.end());
  out.insert(out.end(), lines.begin() + edit.at + edit.count, lines.end());
  return out;
}

struct Again {
  ProgramPath path;
  std::int64_t lines_read = 0;
};

// Takes the path of the text before the edit, but the lines after it. The replaced range is given
// in both: for two lines added at 7001 the old range ends at 7001 and the new one at 7003.
Again ReadAgain(ProgramPath&& last, const Lines& lines, const Edit& edit,
                const ProgramFigureSettings& settings) {
  const auto new_end = edit.at + static_cast<std::int64_t>(edit.with.size());
  ProgramPathReader reader(settings, std::nullopt, std::move(last), edit.at, edit.at + edit.count,
                           new_end);
  // The reader chooses where to begin and when its state has met the earlier one again, so the
  // loop must ask for both. When the state does not line up, reading goes on to the last line.
  for (auto i = reader.NextLine(); i < static_cast<std::int64_t>(lines.size()) && !reader.Done();
       ++i) {
    reader.Line(lines[static_cast<std::size_t>(i)]);
  }
  const std::int64_t read = reader.LinesRead();
  return {reader.Finish(static_cast<std::int64_t>(lines.size())), read};
}

// Callers pass the path under test first and the whole read second; the tolerances below are
// scaled by the second. An ASSERT here leaves only this function, so a caller that must stop has
// to look for the failure itself.
void ExpectSamePath(const ProgramPath& a, const ProgramPath& b) {
  // The sizes must agree before the loop, which indexes both vectors with the same i.
  ASSERT_EQ(a.moves.moves.size(), b.moves.moves.size());
  for (std::size_t i = 0; i < a.moves.moves.size(); ++i) {
    const MotionMove& m = a.moves.moves[i];
    const MotionMove& n = b.moves.moves[i];
    // Coordinates are compared exactly: a move read again from the right state goes through the
    // same arithmetic, so even a last-bit difference means that the state was not the same.
    ASSERT_TRUE(m.x == n.x && m.y == n.y && m.z == n.z && m.packed == n.packed)
        << "move " << i << ": line " << m.line() << " against " << n.line();
  }
  ASSERT_EQ(a.moves.arcs.size(), b.moves.arcs.size());
  for (std::size_t i = 0; i < a.moves.arcs.size(); ++i) {
    const MotionArc& p = a.moves.arcs[i];
    const MotionArc& q = b.moves.arcs[i];
    ASSERT_TRUE(p.move == q.move && p.cx == q.cx && p.cy == q.cy && p.cz == q.cz &&
                p.sweep == q.sweep && p.plane == q.plane)
        << "arc " << i << ": move " << p.move << " against " << q.move;
  }
  EXPECT_EQ(a.moves.notes, b.moves.notes);
  EXPECT_EQ(a.stops, b.stops);
  EXPECT_EQ(a.stop_count, b.stop_count);
  EXPECT_EQ(a.lines, b.lines);
  ASSERT_EQ(a.box.has_value(), b.box.has_value());
  if (a.box) {
    EXPECT_EQ(a.box->min, b.box->min);
    EXPECT_EQ(a.box->max, b.box->max);
  }
  const ProgramFigures& f = a.figures;
  const ProgramFigures& g = b.figures;
  EXPECT_EQ(f.lines, g.lines);
  EXPECT_EQ(f.motion_lines, g.motion_lines);
  EXPECT_EQ(f.rapid_moves, g.rapid_moves);
  EXPECT_EQ(f.feed_moves, g.feed_moves);
  EXPECT_EQ(f.arc_moves, g.arc_moves);
  EXPECT_EQ(f.stops, g.stops);
  EXPECT_EQ(f.x, g.x);
  EXPECT_EQ(f.y, g.y);
  EXPECT_EQ(f.z, g.z);
  EXPECT_EQ(f.tools, g.tools);
  EXPECT_EQ(f.feed, g.feed);
  EXPECT_EQ(f.spindle, g.spindle);
  EXPECT_EQ(f.unread, g.unread);
  // Sums taken run by run: the same to far below what is shown.
  EXPECT_NEAR(f.rapid_length_mm, g.rapid_length_mm, 1e-9 * g.rapid_length_mm);
  EXPECT_NEAR(f.feed_length_mm, g.feed_length_mm, 1e-9 * g.feed_length_mm);
  EXPECT_NEAR(f.time_s.total, g.time_s.total, 1e-9 * g.time_s.total);
  // The added 1 leaves a tolerance when there are no stops and the time is 0; a purely relative
  // bound would be 0 there.
  EXPECT_NEAR(f.time_s.stops, g.time_s.stops, 1e-9 * (g.time_s.stops + 1));
}

struct Case {
  const char* name;
  Edit edit;
  std::string start_line = "1";
  std::int32_t every = 1;
  // At most this many lines read again (0: no bound, the edit changes all
  // after it).
  std::int64_t most_read = 0;
};

// GoogleTest finds this by the argument's type and prints the name in failure messages instead of
// the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ProgramPathEdit : public ::testing::TestWithParam<Case> {};

// Each case runs twice, forward with the edit and back with its undo, so the second run also shows
// that a path which came from a partial read can itself be continued.
TEST_P(ProgramPathEdit, ReadAgainIsTheWholeReadOfTheEditedText) {
  const Case& c = GetParam();
  ProgramFigureSettings settings;
  settings.settings.StartLineText = c.start_line;
  settings.rules.Every = c.every;
  const Lines before = Program();
  Edit edit = c.edit;
  // The parameter is const, hence the copy. With 20404 lines, -2 becomes 20402, the M30, and -1
  // becomes 20403, the closing tape line.
  if (edit.at < 0) edit.at += static_cast<std::int64_t>(before.size());
  const Lines after = Apply(before, edit);
  Again again = ReadAgain(ReadWhole(before, settings), after, edit, settings);
  ExpectSamePath(again.path, ReadWhole(after, settings));
  if (c.most_read > 0) {
    EXPECT_LE(again.lines_read, c.most_read);
  }
  // And undone: the edited lines back as they were.
  Edit undo{edit.at, static_cast<std::int64_t>(edit.with.size()),
            Lines(before.begin() + edit.at, before.begin() + edit.at + edit.count)};
  // Undoing turns the edit round: LineDeleted, which took one line at 12000, becomes an insert of
  // that line at 12000. The path is moved away here, so its comparison has to come first.
  Again back = ReadAgain(std::move(again.path), before, undo, settings);
  ExpectSamePath(back.path, ReadWhole(before, settings));
  if (c.most_read > 0) {
    EXPECT_LE(back.lines_read, c.most_read);
  }
}

// The bound for edits after which the state soon lines up again: two spans, with 8 lines to spare
// for the lines the edit itself adds.
constexpr std::int64_t kTwoSpans = 2 * ProgramPathReader::kSpan + 8;

INSTANTIATE_TEST_SUITE_P(
    Edits, ProgramPathEdit,
    ::testing::Values(Case{"ValueChanged", {5000, 1, {"G1 X1.5 Y2.5 F300"}}, "1", 1, kTwoSpans},
                      Case{"MoveAdded", {7001, 0, {"G1 X7 Y7", "G2 X9 Y7 R1."}}, "1", 1, kTwoSpans},
                      Case{"LineDeleted", {12000, 1, {}}, "1", 1, kTwoSpans},
                      Case{"IncrementalInserted", {3000, 0, {"G91"}}},
                      Case{"InchInserted", {9000, 0, {"G20"}}},
                      Case{"OffsetInserted", {15000, 0, {"G92 X10 Y-5"}}},
                      Case{"ToolChangedAtTheStart", {3, 1, {"T7 M6"}}, "1", 1, kTwoSpans},
                      Case{"LineInsertedAtTheStart", {0, 0, {"(SETUP)"}}, "1", 1, kTwoSpans},
                      // The first tape line gone: the last one no longer ends the program.
                      Case{"FirstLineReplaced", {0, 1, {"G0 X3"}}},
                      Case{"EndRemoved", {-2, 2, {"G0 Z50"}}},
                      Case{"LinesAppended", {-1, 0, {"G0 X1", "G1 Y2 F100", "M30"}}},
                      Case{"InsertedBeforeTheStartLine", {100, 0, {"(A)"}}, "8000"},
                      Case{"InsertedUnderEveryThird", {6000, 0, {"G1 X1 Y1"}}, "1", 3},
                      Case{"DeletedUnderEveryThird", {6000, 2, {}}, "1", 3},
                      Case{"ProgramEndInserted", {10000, 0, {"M30"}}},
                      Case{"FeedRemoved", {4100, 1, {"G1 X1 Y1"}}, "1", 1, kTwoSpans}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The lines read in parts from `splits` on, each from the state the first
// lines leave, then joined and read again from each seam.
Again ReadInParts(const Lines& lines, const std::vector<std::int64_t>& splits,
                  const ProgramFigureSettings& settings) {
  std::vector<std::int64_t> ends = splits;
  ends.push_back(static_cast<std::int64_t>(lines.size()));
  // The state the first lines leave, as the start of every part.
  StartGuess guess;
  for (std::size_t i = 0; i < 100 && i < lines.size(); ++i) guess.Line(lines[i]);
  std::vector<ProgramPath> parts;
  std::int64_t from = 0;
  for (const std::int64_t end : ends) {
    ProgramPathReader reader(settings, std::nullopt, from, 0, guess.At(from));
    for (std::int64_t i = from; i < end; ++i) reader.Line(lines[static_cast<std::size_t>(i)]);
    parts.push_back(reader.FinishPart());
    from = end;
  }
  ProgramPath path = std::move(parts[0]);
  std::int64_t read = 0;
  // Seams are settled from left to right, because each join continues from the true state that the
  // previous pass has worked out.
  for (std::size_t p = 1; p < parts.size(); ++p) {
    const std::int64_t seam = splits[p - 1];
    const std::int64_t end = ends[p];
    // A seam is treated as an edit that replaces its first line by itself: both ranges are seam to
    // seam + 1. That makes the reader go on from the state before the seam instead of the guessed
    // one.
    ProgramPathReader again(settings, std::nullopt, JoinParts(std::move(path), std::move(parts[p])),
                            seam, seam + 1, seam + 1);
    for (std::int64_t i = again.NextLine(); i < end && !again.Done(); ++i) {
      again.Line(lines[static_cast<std::size_t>(i)]);
    }
    read += again.LinesRead();
    path = again.Finish(end);
  }
  return {std::move(path), read};
}

struct Parts {
  const char* name;
  std::vector<std::int64_t> splits;
  bool incremental = false;  // G91 at the start: no part's guessed position lines up
};

class ProgramPathParts : public ::testing::TestWithParam<Parts> {};

void PrintTo(const Parts& c, std::ostream* out) { *out << c.name; }

TEST_P(ProgramPathParts, PartsJoinedAreTheWholeRead) {
  const Parts& c = GetParam();
  ProgramFigureSettings settings;
  Lines lines = Program();
  // Index 3 lies just after the line with G90. Put in before that line, G91 would be cancelled by
  // it and the program would stay absolute.
  if (c.incremental) lines.insert(lines.begin() + 3, "G91");
  const Again parts = ReadInParts(lines, c.splits, settings);
  ExpectSamePath(parts.path, ReadWhole(lines, settings));
  // The state lines up within a few spans after each seam (the guessed
  // start has the setup of the program's first lines).
  if (!c.incremental) {
    // One split allows two spans and two splits allow four. Without splits the bound is 0, which
    // holds because no seam is read.
    EXPECT_LE(parts.lines_read,
              static_cast<std::int64_t>(c.splits.size()) * 2 * ProgramPathReader::kSpan);
  }
  // And an edit after it reads again as after a whole read.
  const Edit edit{9000, 0, {"G20"}};
  // ReadAgain takes the path by rvalue and `parts` is const, so a copy is handed over.
  ExpectSamePath(ReadAgain(ProgramPath(parts.path), Apply(lines, edit), edit, settings).path,
                 ReadWhole(Apply(lines, edit), settings));
}

INSTANTIATE_TEST_SUITE_P(Splits, ProgramPathParts,
                         ::testing::Values(Parts{"One", {}}, Parts{"Two", {10000}},
                                           Parts{"AtCheckpoints", {4096, 8192}},
                                           Parts{"OneLineApart", {7000, 7001, 15000}},
                                           Parts{"Four", {5000, 10000, 15000}},
                                           Parts{"NeverLinedUp", {5000, 10000}, true}),
                         [](const ::testing::TestParamInfo<Parts>& param) {
                           return std::string(param.param.name);
                         });

// Edits one after the other, each read again from the last one's result:
// lines taken from a pool that changes the modal state, the program's end,
// the stops and the notes, put in, taken out or replaced at places drawn
// from a fixed start of the random numbers.
struct Sequence {
  const char* name;
  std::string start_line = "1";
  std::int32_t every = 1;
  bool held = false;       // stops from blocks the text holds (lines 40 on)
  bool only_tool = false;  // stops only after tool changes: far apart
};

void PrintTo(const Sequence& c, std::ostream* out) { *out << c.name; }

class ProgramPathEdits : public ::testing::TestWithParam<Sequence> {};

TEST_P(ProgramPathEdits, EachReadAgainIsTheWholeRead) {
  const Sequence& c = GetParam();
  ProgramFigureSettings settings;
  settings.settings.StartLineText = c.start_line;
  settings.rules.Every = c.every;
  settings.rules.OnlyToolChange = c.only_tool;
  // Stays empty unless the sequence asks for held blocks; the same value must go to the whole read
  // and to each partial read, or the two would count different stops.
  std::optional<StepBlocks> blocks;
  if (c.held) blocks = StepBlocks{40, 2000, StepBlock{"M301", "G04P500"}};
  const std::vector<std::string> pool = {"G91",
                                         "G90",
                                         "G20",
                                         "G21",
                                         "M30",
                                         "%",
                                         "T3 M6",
                                         "G1 X5 Y5",
                                         "G0 X1 Y2 Z3",
                                         "(NOTE)",
                                         "",
                                         "G2 X10 Y0 R5.",
                                         "G3 X0 Y0 I-5 J0",
                                         "G81 X1 Y1 Z-2 R1 F100",
                                         "G80",
                                         "G92 X0 Y0",
                                         "F500",
                                         "#1=2",
                                         "G1 X1 X2",
                                         "G18",
                                         "G17",
                                         "G99 G83 X3 Y3 Z-5 R1 Q1",
                                         "M98 P100",
                                         "G04 P500"};
  const auto read_whole = [&](const Lines& lines) {
    ProgramPathReader reader(settings, blocks);
    for (const std::string& line : lines) reader.Line(line);
    return reader.Finish(static_cast<std::int64_t>(lines.size()));
  };
  Lines lines = Program();
  // Cuts off the closing M30 and tape line, so the end of the program moves only when an edit
  // draws one of them from the pool.
  lines.resize(12000);
  ProgramPath path = read_whole(lines);
  std::uint32_t random = 2024;
  // The unsigned product wraps at 32 bits by rule. The low bits of such a generator repeat after
  // few steps, so they are shifted out. The first call goes from 2024 to 131874305, then 515134,
  // and below 12000 that is 11134.
  const auto next = [&random](std::uint32_t below) {
    random = random * 1103515245U + 12345U;
    return (random >> 8) % below;
  };
  for (int step = 0; step < 40; ++step) {
    Edit edit;
    const auto size = static_cast<std::uint32_t>(lines.size());
    // An edit takes out at most 3 lines, so 40 of them leave at least 11880 and the draw below
    // `size` has no remainder by 0.
    edit.at = next(size);
    // Clipped to the lines left: at the last line at most one can go. The count and the number of
    // new lines may both be 0, an edit that changes nothing.
    edit.count = std::min<std::int64_t>(next(4), size - edit.at);
    for (std::uint32_t n = next(4); n > 0; --n)
      edit.with.push_back(pool[next(static_cast<std::uint32_t>(pool.size()))]);
    lines = Apply(lines, edit);
    const auto new_end = edit.at + static_cast<std::int64_t>(edit.with.size());
    // The edited text is already in `lines`, so the old end comes from edit.count and the new end
    // from edit.with. The path is moved in and replaced by what Finish returns.
    ProgramPathReader reader(settings, blocks, std::move(path), edit.at, edit.at + edit.count,
                             new_end);
    for (auto i = reader.NextLine(); i < static_cast<std::int64_t>(lines.size()) && !reader.Done();
         ++i) {
      reader.Line(lines[static_cast<std::size_t>(i)]);
    }
    path = reader.Finish(static_cast<std::int64_t>(lines.size()));
    SCOPED_TRACE("edit " + std::to_string(step) + " at line " + std::to_string(edit.at));
    ExpectSamePath(path, read_whole(lines));
    // Later steps build on this path, so after one wrong result they would only repeat the
    // failure. The first failing step is the one to look at.
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, ProgramPathEdits,
                         ::testing::Values(Sequence{"EveryLine"}, Sequence{"FromLine5000", "5000"},
                                           Sequence{"EveryThird", "1", 3},
                                           Sequence{"HeldBlocks", "1", 1, true},
                                           Sequence{"OnlyToolChanges", "1", 1, false, true}),
                         [](const ::testing::TestParamInfo<Sequence>& param) {
                           return std::string(param.param.name);
                         });

TEST(ProgramPath, AWholeReadGivesTheFiguresOfTheStream) {
  // The figures of the preview's one pass are those of --stats.
  const Lines lines = Program();
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  const ProgramFigureSettings settings;
  const ProgramPath path = ReadWhole(lines, settings);
  // The stream gets the text as bytes with CR LF after each line, while the reader got the lines
  // singly; both use the same default settings.
  const ProgramFigures stream = FiguresOfText(text, CodePage::kGbk936, settings);
  EXPECT_EQ(path.figures.lines, stream.lines);
  EXPECT_EQ(path.figures.motion_lines, stream.motion_lines);
  EXPECT_EQ(path.figures.rapid_moves, stream.rapid_moves);
  EXPECT_EQ(path.figures.arc_moves, stream.arc_moves);
  EXPECT_EQ(path.figures.stops, stream.stops);
  EXPECT_EQ(path.figures.x, stream.x);
  EXPECT_EQ(path.figures.tools, stream.tools);
  EXPECT_EQ(path.figures.unread, stream.unread);
  EXPECT_NEAR(path.figures.feed_length_mm, stream.feed_length_mm, 1e-6);
  EXPECT_NEAR(path.figures.time_s.total, stream.time_s.total, 1e-6);
}

}  // namespace
}  // namespace kvt7
