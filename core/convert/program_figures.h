// The figures of a part program: its lines and moves, extents and path
// lengths, tools, feeds and spindle speeds, the lines the motion reader could
// not read, the step blocks it holds and the stops that processing would
// insert, and an estimate of its running time; read in one pass over its
// lines in constant memory (the tools and the lines not read aside).
//
// The time, each part apart, in seconds:
//   feed: each feed move and arc at its feed (F per minute; G95: F times S;
//     G93: 1/F minutes a move); a feed move with no feed counts nothing and
//     is among the lines not read;
//   rapid: the rapid path at `rapid_rate` mm/min;
//   dwell: the program's own dwells (G04, and at the bottom of G82 G84 G88
//     G89 holes), without those of the step blocks the text holds;
//   stops: for each step block the text holds and each that processing would
//     insert, its dwell (as the motion reader reads its lines) and
//     `stop_time` for the operator's press;
//   total: all four; total_without_stops: all but the stops.
// Processing counts as it would run on the text as it stands: a text that
// holds step blocks would get blocks after its block lines too (the
// converter warns about them), and those count among the stops.
//
// The first move starts at (0, 0, 0) (see core/text/motion.h): its length
// counts from there. Extents are of the end points and the arcs' extremes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/convert/step_blocks.h"
#include "core/convert/step_rules.h"
#include "core/convert/step_settings.h"
#include "core/text/code_page.h"
#include "core/text/motion.h"

namespace kvt7 {

struct ProgramFigureSettings {
  TStepSettings settings;  // the conversion's settings
  TStepRules rules;
  double rapid_rate = 5000;  // mm/min
  double stop_time = 0;      // s per stop
};

struct ProgramFigures {
  struct Range {
    double min = 0;
    double max = 0;
    bool operator==(const Range&) const = default;
  };
  struct Tool {
    std::int64_t t = 0;
    std::int64_t line = 0;  // the first line that calls it
    bool operator==(const Tool&) const = default;
  };
  struct Times {
    double feed = 0, rapid = 0, dwell = 0, stops = 0, total = 0, total_without_stops = 0;
  };

  std::int64_t lines = 0;
  std::int64_t motion_lines = 0;  // lines with at least one move
  std::int64_t rapid_moves = 0;
  std::int64_t feed_moves = 0;  // straight feed moves
  std::int64_t arc_moves = 0;
  std::int64_t step_blocks = 0;  // the blocks the text holds
  std::int64_t stops = 0;        // the blocks processing would insert
  std::optional<Range> x, y, z;  // empty without motion
  double rapid_length_mm = 0;
  double feed_length_mm = 0;  // feed moves and arcs
  std::vector<Tool> tools;    // in the order first called
  std::optional<Range> feed;  // of the F words (mm/min, or mm/rev under G95)
  std::optional<Range> spindle;
  std::vector<MotionNote> unread;
  Times time_s;
};

// The figures of a run of lines as the motion reader gives them; the
// tallies of runs that follow each other join into the tally of them all
// (sums taken run by run may differ from one pass's in their last bits).
struct FigureTally {
  std::int64_t lines = 0;
  std::int64_t motion_lines = 0;
  std::int64_t rapid_moves = 0, feed_moves = 0, arc_moves = 0;
  std::int64_t stops = 0;  // by rule, as ProgramFigures::stops
  bool any = false;        // a point was reached: min and max hold
  MotionPoint min, max;
  double rapid_length_mm = 0, feed_length_mm = 0;
  double feed_s = 0;                        // the feed moves' time
  double dwell_s = 0;                       // all dwells read, those of the blocks' lines too
  std::vector<ProgramFigures::Tool> tools;  // first called in the run, in order
  std::optional<ProgramFigures::Range> feed, spindle;
  std::int64_t end_line = 0;  // the program end in the run, 0 if none

  // `next` follows this run.
  void Join(const FigureTally& next);
  // The run's lines are now `by` lines further on.
  void Shift(std::int64_t by);
  bool operator==(const FigureTally&) const = default;
};

// Counts the moves, dwells, words and lines it is given into a tally, and
// passes the moves and notes on to `also` if given (a store of the path).
class FigureCounter : public MotionSink {
 public:
  explicit FigureCounter(FigureTally& tally, MotionSink* also = nullptr)
      : tally_(&tally), also_(also) {}
  void CountInto(FigureTally& tally) {
    tally_ = &tally;
    tools_.clear();
  }
  // After each line: whether it has moves, where the program ends, whether
  // processing puts a block after it.
  void LineRead(std::int64_t line, bool after_end, bool stop) {
    ++tally_->lines;
    if (moved_) ++tally_->motion_lines;
    moved_ = false;
    if (after_end && tally_->end_line == 0 && !ended_) tally_->end_line = line;
    ended_ = after_end;
    if (stop) ++tally_->stops;
  }
  // Whether a line before the next one read was after the program end.
  void SetEnded(bool ended) { ended_ = ended; }

  void Move(const MotionEvent& move) override;
  void Dwell(std::int64_t line, double seconds) override;
  void Tool(std::int64_t line, std::int64_t tool) override;
  void FeedRate(std::int64_t line, double feed) override;
  void SpindleSpeed(std::int64_t line, double speed) override;
  void Note(const MotionNote& note) override;

 private:
  void Extend(const MotionPoint& p);
  FigureTally* tally_;
  MotionSink* also_;
  bool moved_ = false;  // the current line has a move
  bool ended_ = false;
  std::unordered_map<std::int64_t, std::size_t> tools_;  // of the tally's run
};

// The dwell of the block processing inserts with these settings and rules.
double InsertedStopDwell(const TStepSettings& settings, const TStepRules& rules);

// The figures of a whole program from the tally of its lines, the notes, and
// the step blocks the text holds.
ProgramFigures FiguresOfTally(const FigureTally& tally, std::vector<MotionNote> unread,
                              const std::optional<StepBlocks>& blocks,
                              const ProgramFigureSettings& settings, double stop_dwell);

// Reads the figures line by line: each line's bytes (whole with Line, or in
// pieces with Feed then End), as the working text splits them; Finish with
// the step blocks the text holds (FindStepBlocks or StreamStepFinder).
class ProgramFigureReader : private MotionSink {
 public:
  explicit ProgramFigureReader(const ProgramFigureSettings& settings);

  void Feed(const char* data, std::size_t size);
  void End();
  void Line(std::string_view line) {
    Feed(line.data(), line.size());
    End();
  }
  ProgramFigures Finish(const std::optional<StepBlocks>& blocks);

 private:
  void Move(const MotionEvent& move) override { counter_.Move(move); }
  void Dwell(std::int64_t line, double seconds) override { counter_.Dwell(line, seconds); }
  void Tool(std::int64_t line, std::int64_t tool) override { counter_.Tool(line, tool); }
  void FeedRate(std::int64_t line, double feed) override { counter_.FeedRate(line, feed); }
  void SpindleSpeed(std::int64_t line, double speed) override {
    counter_.SpindleSpeed(line, speed);
  }
  void Note(const MotionNote& note) override { unread_.push_back(note); }

  ProgramFigureSettings settings_;
  FigureTally tally_;
  FigureCounter counter_{tally_};
  MotionReader reader_;
  StepRuleDecider decider_;
  double stop_dwell_ = 0;  // the dwell of a block processing inserts, s
  std::vector<MotionNote> unread_;
};

// The figures of a whole text in a code page, as the working text splits it.
ProgramFigures FiguresOfText(std::string_view text, CodePage cp,
                             const ProgramFigureSettings& settings);

// The figures of a stream of any length in constant memory: chunks in, as
// StreamConverter takes them.
class ProgramFigureStream {
 public:
  ProgramFigureStream(const ProgramFigureSettings& settings, CodePage cp);
  ~ProgramFigureStream();
  ProgramFigureStream(const ProgramFigureStream&) = delete;
  ProgramFigureStream& operator=(const ProgramFigureStream&) = delete;

  // The offset of a NUL byte in the whole input when the chunk holds one
  // (then it is not read and the input must be refused), otherwise npos.
  std::size_t Feed(std::string_view chunk);
  // The bytes still to come in another code page (see
  // StreamConverter::SetCodePage).
  void SetCodePage(CodePage cp);
  ProgramFigures Finish();
  std::uint64_t bytes_in() const { return bytes_in_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t bytes_in_ = 0;
};

// The figures as one JSON object, keys in the order listed in ProgramFigures.
std::string FiguresJson(const ProgramFigures& figures);

}  // namespace kvt7
