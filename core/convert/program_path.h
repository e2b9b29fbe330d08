// The path of a part program as the preview draws it, with its stops and its
// figures, all from one pass over the lines; and the pass again after an
// edit, from the checkpoint before the edited lines only as far as the path
// and the state differ from the last pass.
//
// A stop is where a step block follows a line: after the lines of the blocks
// the text holds, or, for a text that holds none, after the lines where
// Process would put them with the settings and rules given. Each is kept as
// the count of moves before it (the tool stands at the end of the last of
// them); a stop at the same place as the one before is kept once, and a run
// of stops one move apart (a stop after every line of moves) as one run.
//
// Every kSpan lines (and, after an edit, where the last pass had one) a
// checkpoint keeps the motion reader's whole state before its line, where
// the stored moves, arcs, notes and stops had got to, and the figures of its
// lines up to the next checkpoint. An edit turns lines [first, old_end) into
// [first, new_end); the lines after them are the same but numbered
// new_end - old_end further on. The pass again starts at the last checkpoint
// at or before `first` and, once past new_end, stops at the first checkpoint
// of the last pass where the state is the same as the new pass's (and the
// stops of the lines after it cannot differ): the moves, arcs, notes, stops
// and figures after it are the last pass's, moved by the lines and moves
// added or removed. (The state includes the place of the last stop before
// the checkpoint, as seen from its moves.) The result is the one a whole pass gives, but for the
// figures' sums, taken run by run, in their last bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/convert/program_figures.h"
#include "core/convert/step_blocks.h"
#include "core/convert/step_rules.h"
#include "core/text/motion.h"

namespace kvt7 {

struct ProgramPath {
  MotionMoves moves;
  // Stops at the counts first, first + 1, ... first + length - 1, ascending.
  struct StopRun {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    bool operator==(const StopRun&) const = default;
  };
  std::vector<StopRun> stops;
  std::int64_t stop_count = 0;  // stops of all lines, places repeated or not
  std::int64_t lines = 0;
  bool held_blocks = false;  // the stops are those of blocks the text holds
  // The extents of the end points and the arcs' extremes, mm; empty without moves.
  struct Box {
    MotionPoint min, max;
  };
  std::optional<Box> box;
  ProgramFigures figures;

  struct Checkpoint {
    std::int64_t line = 0;  // the lines before it
    MotionState state;      // after them
    StepRuleDecider decider;
    std::size_t moves = 0, arcs = 0, notes = 0;  // stored before it
    std::size_t stop_runs = 0;                   // runs of stops begun before it
    std::uint32_t last_run_length = 0;           // the length the last of them had
    std::int64_t last_stop = -1;                 // the last stop place before it, or -1
    std::int64_t stop_count = 0;                 // stops before it
    FigureTally tally;                           // of its lines
  };
  std::vector<Checkpoint> checkpoints;

  // The counts of moves before each stop place, one by one.
  std::vector<std::uint32_t> StopCounts() const;
  // The tool's place after `count` moves.
  MotionPoint After(std::size_t count) const {
    return count == 0 ? moves.start : moves.StartOf(count);
  }
  // The moves of line `line` (from 1): [first, last).
  std::pair<std::size_t, std::size_t> MovesOf(std::int64_t line) const {
    return {moves.FirstMoveOf(line), moves.FirstMoveOf(line + 1)};
  }
  // Where the tool stands once line `line` has run.
  MotionPoint PositionAfterLine(std::int64_t line) const { return After(MovesOf(line).second); }
};

// Reads a path line by line: Line for each line from NextLine() on, in
// order, while Done() is false; then Finish.
class ProgramPathReader {
 public:
  static constexpr std::int64_t kSpan = 4096;

  // A whole pass. `blocks`: the blocks the text holds, or nothing for stops
  // by rule. `expected_moves`: room taken at once for that many moves and a
  // quarter as many arcs (room not written to takes no memory: a pass that
  // knows its line count can ask for a little more than a move a line).
  ProgramPathReader(const ProgramFigureSettings& settings, const std::optional<StepBlocks>& blocks,
                    std::size_t expected_moves = 0);
  // The pass again after an edit that turned the lines [first, old_end) of
  // `last` (0-based) into [first, new_end); `last` was read with the same
  // settings and blocks.
  ProgramPathReader(const ProgramFigureSettings& settings, const std::optional<StepBlocks>& blocks,
                    ProgramPath&& last, std::int64_t first, std::int64_t old_end,
                    std::int64_t new_end);
  // A part of a whole pass, read beside the parts before it (on a thread of
  // its own): the lines from `from` (0-based) on, as if the lines before
  // had left the state `guess` (see StartGuess). FinishPart gives its path,
  // with a checkpoint at its end; JoinParts
  // puts it after the path of the lines before it, and a pass again from
  // `from` (as after an edit of line `from`) reads its lines until the state
  // lines up with the one guessed, or to its end.
  ProgramPathReader(const ProgramFigureSettings& settings, const std::optional<StepBlocks>& blocks,
                    std::int64_t from, std::size_t expected_moves,
                    const MotionState& guess = MotionState());
  ~ProgramPathReader();
  ProgramPathReader(const ProgramPathReader&) = delete;
  ProgramPathReader& operator=(const ProgramPathReader&) = delete;

  // The 0-based index of the line to give next.
  std::int64_t NextLine() const { return line_; }
  void Line(std::string_view bytes);
  // The pass met the last one again: the lines after need no reading.
  bool Done() const { return done_; }
  // The lines read again (from the checkpoint it began at).
  std::int64_t LinesRead() const { return line_ - began_; }
  // The path of the text of `line_count` lines (all of them given unless
  // Done()).
  ProgramPath Finish(std::int64_t line_count);
  // The path of the lines read, with a checkpoint after the last of them.
  ProgramPath FinishPart();

 private:
  void PushCheckpoint();
  void AtCheckpoint();
  void Stop();
  std::int64_t LastStop() const;  // the last stop place so far, or -1
  // Whether the stops of the lines after `lines_read` lines, numbered `shift`
  // from those of the last pass, are the same as theirs.
  bool StopsAlike(std::int64_t lines_read) const;

  ProgramFigureSettings settings_;
  std::optional<StepBlocks> blocks_;
  double stop_dwell_ = 0;
  std::int64_t start_line_ = 1;             // the rules' first line
  std::optional<std::int64_t> end_line_;    // and last
  std::unique_ptr<ProgramPath> last_;       // the last pass, after an edit
  std::int64_t old_end_ = 0, new_end_ = 0;  // the edit's ends
  std::size_t last_cursor_ = 0;             // the last pass's next checkpoint to look at
  ProgramPath path_;                        // the lines read: moves, stops, checkpoints
  MotionStore store_;
  FigureTally unused_;
  FigureCounter counter_{unused_, &store_};
  MotionReader reader_{counter_};
  StepRuleDecider decider_;
  // Where the pass began: the stored counts before it, the last run of
  // stops before it.
  std::int64_t began_ = 0;
  // (The last run of stops begun before it is read on as the first of
  // path_.stops.)
  std::size_t base_moves_ = 0, base_arcs_ = 0, base_notes_ = 0, base_runs_ = 0;
  std::int64_t base_stop_count_ = 0;
  std::int64_t line_ = 0;  // lines read
  std::int64_t next_checkpoint_ = 0;
  bool done_ = false;
  std::size_t match_ = 0;  // the last pass's checkpoint met, when done
};

// The guess of the state before a part of a pass: the state the first lines
// of the program leave (its units, distance mode, plane, feed mode, spindle
// speed, as a program sets them up at its start), at a line of its own.
class StartGuess {
 public:
  void Line(std::string_view bytes) { reader_.Line(bytes); }
  MotionState At(std::int64_t from) const {
    MotionState state = reader_.Saved();
    state.number = from;
    return state;
  }

 private:
  struct Nothing : MotionSink {
    void Move(const MotionEvent&) override {}
  } nothing_;
  MotionReader reader_{nothing_};
};

// `head` (ended with FinishPart, or Finish after a pass again over such a
// path) and then `tail` (from FinishPart), the lines of `tail` beginning
// where those of `head` end: one path whose checkpoint at the seam holds the
// state `head` ends with; the lines of `tail` are then read again from there.
ProgramPath JoinParts(ProgramPath&& head, ProgramPath&& tail);

}  // namespace kvt7
