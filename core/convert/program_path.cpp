/*
 * Reads a program into its path, stops and figures, and after an edit reads again just the stretch
 * that the edit can affect. Line drives the motion reader, the decider and the counter; from time
 * to time a checkpoint saves their state, the list sizes reached and a tally of the lines up to
 * the next checkpoint. A pass after an edit starts at a checkpoint of the last pass and may end
 * where it meets a later one in the same state. Finish then splices the new stretch into the old
 * lists, moves on what follows and joins the tallies. Parts read separately go through FinishPart
 * and JoinParts.
 */
#include "core/convert/program_path.h"

#include <algorithm>

#include "core/text/number_text.h"

namespace kvt7 {

// Unfolds the runs into single move counts: the run {5, 3} gives 5, 6 and 7.
std::vector<std::uint32_t> ProgramPath::StopCounts() const {
  std::vector<std::uint32_t> counts;
  for (const StopRun& run : stops) {
    for (std::uint32_t i = 0; i < run.length; ++i) counts.push_back(run.first + i);
  }
  return counts;
}

ProgramPathReader::ProgramPathReader(const ProgramFigureSettings& settings,
                                     const std::optional<StepBlocks>& blocks,
                                     std::size_t expected_moves)
    : settings_(settings),
      blocks_(blocks),
      stop_dwell_(InsertedStopDwell(settings.settings, settings.rules)),
      start_line_(ParseNumberText(settings.settings.StartLineText, 1)),
      decider_(settings.settings, settings.rules) {
  if (!settings.rules.EndLineText.empty()) {
    // A text that is not a number sets no end line, just as an empty one does.
    if (const auto end = TryParseNumberText(settings.rules.EndLineText)) end_line_ = *end;
  }
  if (expected_moves > 0) store_.Reserve(expected_moves, expected_moves / 4);
  path_.held_blocks = blocks.has_value();
  // The checkpoint at the start gives the counter its first tally; the lines before the next
  // checkpoint are counted there.
  AtCheckpoint();
}

// Takes up the last pass after an edit that turned its lines up to `old_end` into lines up to
// `new_end`. The pass set up from the start by the delegated constructor is replaced by the state
// of a checkpoint. `last` is taken over, must hold at least one checkpoint, and comes back through
// Finish.
ProgramPathReader::ProgramPathReader(const ProgramFigureSettings& settings,
                                     const std::optional<StepBlocks>& blocks, ProgramPath&& last,
                                     std::int64_t first, std::int64_t old_end, std::int64_t new_end)
    : ProgramPathReader(settings, blocks) {
  // This removes the tally that the counter points into, so the counter is sent to unused_ until
  // AtCheckpoint pushes a new one.
  path_.checkpoints.clear();
  counter_.CountInto(unused_);
  last_ = std::make_unique<ProgramPath>(std::move(last));
  old_end_ = old_end;
  new_end_ = new_end;
  const std::vector<ProgramPath::Checkpoint>& cps = last_->checkpoints;
  // The last checkpoint at or before the first line changed.
  std::size_t k = 0;
  while (k + 1 < cps.size() && cps[k + 1].line <= first) ++k;
  const ProgramPath::Checkpoint& cp = cps[k];
  began_ = line_ = cp.line;
  reader_.Restore(cp.state);
  decider_ = cp.decider;
  // What the last pass had collected up to here stays in its own lists. This pass collects from
  // zero, and the bases turn its counts into positions in the whole.
  base_moves_ = cp.moves;
  base_arcs_ = cp.arcs;
  base_notes_ = cp.notes;
  base_stop_count_ = cp.stop_count;
  if (cp.stop_runs > 0) {
    // The last run before the checkpoint may go on after it, so this pass reopens it at the length
    // it had there: a run {5, 4} of which two were reached starts as {5, 2}. It then counts among
    // this pass's runs, hence one less in the base.
    base_runs_ = cp.stop_runs - 1;
    path_.stops.push_back({last_->stops[base_runs_].first, cp.last_run_length});
  }
  store_ = MotionStore();
  last_cursor_ = k + 1;
  // Must come after the bases and the reopened run, which the new checkpoint records.
  AtCheckpoint();
}

// Reads a part that begins after line `from` without knowing how the lines before it end. The
// guess is not verified here or in JoinParts; the checkpoints on either side of the joint hold the
// states to compare.
ProgramPathReader::ProgramPathReader(const ProgramFigureSettings& settings,
                                     const std::optional<StepBlocks>& blocks, std::int64_t from,
                                     std::size_t expected_moves, const MotionState& guess)
    : ProgramPathReader(settings, blocks, expected_moves) {
  // The part at the beginning needs no guess: the delegated constructor has set up all of it.
  if (from == 0) return;
  path_.checkpoints.clear();
  counter_.CountInto(unused_);
  began_ = line_ = from;
  MotionState start = guess;
  // The guess may carry another line number, but the lines of this part must be numbered as in the
  // whole text.
  start.number = from;
  reader_.Restore(start);
  AtCheckpoint();
}

ProgramPathReader::~ProgramPathReader() = default;

// Makes sure that a checkpoint stands at the last line read, so that the state reached there is at
// hand for the part that follows. Its tally is empty and adds nothing to the figures.
ProgramPath ProgramPathReader::FinishPart() {
  if (path_.checkpoints.back().line != line_) PushCheckpoint();
  return Finish(line_);
}

// The tail has numbered its lines from the start of the text, so lines stay as they are. Its move,
// arc, note and run positions began at zero and are moved on by the sizes of the head, which must
// be taken before anything is appended.
ProgramPath JoinParts(ProgramPath&& head, ProgramPath&& tail) {
  ProgramPath out = std::move(head);
  const std::size_t moves = out.moves.moves.size(), arcs = out.moves.arcs.size();
  const std::size_t notes = out.moves.notes.size(), runs = out.stops.size();
  const auto shift = static_cast<std::uint32_t>(moves);
  const std::int64_t last_stop =
      runs == 0 ? -1 : std::int64_t{out.stops.back().first} + out.stops.back().length - 1;
  out.moves.moves.insert(out.moves.moves.end(), tail.moves.moves.begin(), tail.moves.moves.end());
  for (MotionArc& arc : tail.moves.arcs) arc.move += shift;
  out.moves.arcs.insert(out.moves.arcs.end(), tail.moves.arcs.begin(), tail.moves.arcs.end());
  out.moves.notes.insert(out.moves.notes.end(), tail.moves.notes.begin(), tail.moves.notes.end());
  for (ProgramPath::StopRun& run : tail.stops) run.first += shift;
  out.stops.insert(out.stops.end(), tail.stops.begin(), tail.stops.end());
  for (std::size_t i = 1; i < tail.checkpoints.size(); ++i) {
    ProgramPath::Checkpoint c = std::move(tail.checkpoints[i]);
    c.moves += moves;
    c.arcs += arcs;
    c.notes += notes;
    // Before the tail's first stop, the last stop is the head's, if it has one. Later checkpoints
    // hold a move count of the tail, which is moved on. The test needs stop_runs as the tail
    // counted it, so it comes before the addition below.
    if (c.stop_runs == 0 && runs > 0) {
      c.last_run_length = out.stops[runs - 1].length;
      c.last_stop = last_stop;
    } else if (c.last_stop >= 0) {
      c.last_stop += static_cast<std::int64_t>(moves);
    }
    c.stop_runs += runs;
    c.stop_count += out.stop_count;
    out.checkpoints.push_back(std::move(c));
  }
  out.stop_count += tail.stop_count;
  // The tail's line count already includes the lines before it.
  out.lines = tail.lines;
  return out;
}

bool ProgramPathReader::StopsAlike(std::int64_t lines_read) const {
  const std::int64_t shift = new_end_ - old_end_;
  if (shift == 0) return true;
  // The lines still to come are numbered from `low` + 1 in one pass or the
  // other: they all must be on the same side of every line the stops' rule
  // counts from.
  const std::int64_t low = std::min(lines_read, lines_read - shift);
  if (blocks_.has_value() && blocks_->block_count > 0 &&
      blocks_->start_line + 3 * (blocks_->block_count - 1) > low) {
    return false;
  }
  // Both passes must be beyond the start line and, if there is one, the end line. An end line
  // still to come would fall on different program lines in the two passes.
  return start_line_ <= low + 1 && (!end_line_ || *end_line_ <= low);
}

// Either ends the pass, when the last pass stood at the same place in the same state, or records a
// checkpoint and chooses the line of the next. Once done_ is set, Finish takes the rest from the
// last pass.
void ProgramPathReader::AtCheckpoint() {
  if (last_ != nullptr && line_ >= new_end_) {
    const std::vector<ProgramPath::Checkpoint>& cps = last_->checkpoints;
    const std::int64_t shift = new_end_ - old_end_;
    while (last_cursor_ < cps.size() && cps[last_cursor_].line + shift < line_) ++last_cursor_;
    if (last_cursor_ < cps.size() && cps[last_cursor_].line + shift == line_ &&
        cps[last_cursor_].line >= old_end_) {
      const ProgramPath::Checkpoint& old = cps[last_cursor_];
      const std::int64_t moves =
          static_cast<std::int64_t>(base_moves_ + store_.moves().moves.size());
      const std::int64_t last = LastStop();
      // Whether a later stop starts a run or extends one depends on its distance from the last
      // stop, so that distance must agree. A last stop at 12 after 14 moves lines up with one at 9
      // after 11, both being two moves back.
      const bool stops_line_up =
          last < 0 ? old.last_stop < 0
                   : old.last_stop >= 0 &&
                         last - moves == old.last_stop - static_cast<std::int64_t>(old.moves);
      // Everything that the lines to come depend on has to agree, or the old results for them
      // would not hold.
      if (stops_line_up && old.state.SameAs(reader_.Saved()) && old.decider == decider_ &&
          StopsAlike(line_)) {
        // No checkpoint is pushed here: the old one at match_ keeps its place, with its tally of
        // the lines that follow.
        done_ = true;
        match_ = last_cursor_;
        return;
      }
    }
  }
  PushCheckpoint();
  next_checkpoint_ = line_ + kSpan;
  if (last_ != nullptr) {
    // Past the edit, the checkpoints fall where the last pass's did, so that
    // the two can be compared.
    const std::vector<ProgramPath::Checkpoint>& cps = last_->checkpoints;
    const std::int64_t shift = new_end_ - old_end_;
    for (std::size_t i = last_cursor_; i < cps.size(); ++i) {
      if (cps[i].line < old_end_ || cps[i].line + shift <= line_) continue;
      // Taking the smaller value keeps the distance between checkpoints at kSpan or less.
      next_checkpoint_ = std::min(next_checkpoint_, cps[i].line + shift);
      break;
    }
  }
}

// Positions are stored with the bases added, so they hold for the whole lists and not just for
// what this pass has read.
void ProgramPathReader::PushCheckpoint() {
  const MotionMoves& m = store_.moves();
  path_.checkpoints.push_back(ProgramPath::Checkpoint{
      line_, reader_.Saved(), decider_, base_moves_ + m.moves.size(), base_arcs_ + m.arcs.size(),
      base_notes_ + m.notes.size(), base_runs_ + path_.stops.size(),
      path_.stops.empty() ? 0 : path_.stops.back().length, LastStop(),
      base_stop_count_ + path_.stop_count, FigureTally()});
  // The counter now points into the vector. Another push_back may move the elements, so a push
  // must be followed by a new CountInto.
  counter_.CountInto(path_.checkpoints.back().tally);
  // After a restore beyond the program end, the next line must not be taken for the end itself.
  counter_.SetEnded(reader_.state().after_end);
}

void ProgramPathReader::Line(std::string_view bytes) {
  reader_.Line(bytes);
  ++line_;
  // The figures count the stops processing would insert.
  const bool by_rule = decider_.Next(line_, reader_.line(), reader_.state()) != kNoBlock;
  // The two answers can differ: the figures count the stops by rule, while the path marks the
  // blocks that the text holds, if it holds some.
  bool stop = by_rule;
  if (blocks_.has_value()) {
    // The text holds blocks: a program line is followed by the two lines of
    // its block, from the blocks' first line on.
    const std::int64_t k = line_ - blocks_->start_line;
    stop = k >= 0 && k % 3 == 0 && k / 3 < blocks_->block_count;
  }
  counter_.LineRead(line_, reader_.state().after_end, by_rule);
  if (stop) Stop();
  // Comes last, so that the checkpoint includes this line's stop and the line is counted in the
  // tally before it.
  if (line_ == next_checkpoint_) AtCheckpoint();
}

// A stop is placed by the number of moves made before it, and successive numbers share a run:
// after {5, 2}, a stop at 7 makes {5, 3} and one at 9 starts a new run. A second stop with no move
// in between adds to stop_count but not to the runs.
void ProgramPathReader::Stop() {
  ++path_.stop_count;
  const auto count = static_cast<std::uint32_t>(base_moves_ + store_.moves().moves.size());
  if (!path_.stops.empty()) {
    ProgramPath::StopRun& last = path_.stops.back();
    if (last.first + last.length - 1 == count) return;
    if (last.first + last.length == count) {
      ++last.length;
      return;
    }
  }
  path_.stops.push_back({count, 1});
}

// The result is -1 without a stop, because 0 is a real place: a stop before the first move.
std::int64_t ProgramPathReader::LastStop() const {
  if (path_.stops.empty()) return -1;
  const ProgramPath::StopRun& last = path_.stops.back();
  return static_cast<std::int64_t>(last.first) + last.length - 1;
}

namespace {

// [from, to) of `into` replaced by `with`: in place as far as the two are
// as long, so that the elements after them move only by the difference.
template <class T>
void Splice(std::vector<T>& into, std::size_t from, std::size_t to, std::vector<T>&& with) {
  // Three elements replaced by five: three are assigned and two inserted. Three replaced by two:
  // two are assigned and one erased.
  const std::size_t same = std::min(to - from, with.size());
  const auto at = into.begin() + static_cast<std::ptrdiff_t>(from);
  std::move(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(same), at);
  const auto rest = at + static_cast<std::ptrdiff_t>(same);
  if (with.size() > same) {
    into.insert(rest, std::make_move_iterator(with.begin() + static_cast<std::ptrdiff_t>(same)),
                std::make_move_iterator(with.end()));
  } else {
    into.erase(rest, into.begin() + static_cast<std::ptrdiff_t>(to));
  }
}

}  // namespace

ProgramPath ProgramPathReader::Finish(std::int64_t line_count) {
  MotionMoves read = store_.Take();
  // The store numbered its moves from zero; the base makes the index point into the whole list.
  for (MotionArc& arc : read.arcs) arc.move += static_cast<std::uint32_t>(base_moves_);
  ProgramPath out;
  if (last_ == nullptr) {
    out = std::move(path_);
    out.moves = std::move(read);
  } else {
    out = std::move(*last_);
    last_.reset();
    std::vector<ProgramPath::Checkpoint>& cps = out.checkpoints;
    // The last pass's from its checkpoint met on, or nothing of it when the
    // pass went to the end.
    const bool met = done_;
    // A copy, because the checkpoint met is itself moved on below while its old values are still
    // needed. Without a meeting, the sizes of the old lists stand in, so the splices replace
    // everything up to their ends.
    const ProgramPath::Checkpoint end_of_last =
        met ? cps[match_]
            : ProgramPath::Checkpoint{0,
                                      MotionState(),
                                      decider_,
                                      out.moves.moves.size(),
                                      out.moves.arcs.size(),
                                      out.moves.notes.size(),
                                      out.stops.size(),
                                      0,
                                      -1,
                                      out.stop_count,
                                      FigureTally()};
    const std::int64_t shift = new_end_ - old_end_;
    // With 100 moves kept, 30 read and the old checkpoint at 120, the moves after it go 10 places
    // further on. The result is negative when the edit removed moves.
    const std::int64_t move_shift = static_cast<std::int64_t>(base_moves_ + read.moves.size()) -
                                    static_cast<std::int64_t>(end_of_last.moves);
    const std::int64_t arc_shift = static_cast<std::int64_t>(base_arcs_ + read.arcs.size()) -
                                   static_cast<std::int64_t>(end_of_last.arcs);
    const std::int64_t note_shift = static_cast<std::int64_t>(base_notes_ + read.notes.size()) -
                                    static_cast<std::int64_t>(end_of_last.notes);
    const std::int64_t stop_shift = base_stop_count_ + path_.stop_count - end_of_last.stop_count;
    // Taken now, since the splices empty these lists.
    const std::size_t read_moves = read.moves.size(), read_arcs = read.arcs.size();
    const std::size_t read_notes = read.notes.size();
    Splice(out.moves.moves, base_moves_, end_of_last.moves, std::move(read.moves));
    Splice(out.moves.arcs, base_arcs_, end_of_last.arcs, std::move(read.arcs));
    Splice(out.moves.notes, base_notes_, end_of_last.notes, std::move(read.notes));
    // Just what lies behind the spliced stretch needs new line numbers; the elements read in this
    // pass have them already.
    if (shift != 0) {
      for (std::size_t i = base_moves_ + read_moves; i < out.moves.moves.size(); ++i) {
        out.moves.moves[i].MoveLine(shift);
      }
      for (std::size_t i = base_notes_ + read_notes; i < out.moves.notes.size(); ++i) {
        out.moves.notes[i].line += shift;
      }
    }
    if (move_shift != 0) {
      for (std::size_t i = base_arcs_ + read_arcs; i < out.moves.arcs.size(); ++i) {
        out.moves.arcs[i].move = static_cast<std::uint32_t>(out.moves.arcs[i].move + move_shift);
      }
    }
    // The stops: the runs read in place of the last pass's; the last of
    // them goes on as the run the last pass had begun at the checkpoint met
    // (the stops line up there).
    std::vector<ProgramPath::StopRun> runs = std::move(path_.stops);
    const std::size_t new_runs = base_runs_ + runs.size();
    // Kept before the run is lengthened below, because the checkpoints need the length it had
    // where the passes met.
    const std::uint32_t read_length = runs.empty() ? 0 : runs.back().length;
    std::size_t old_from = end_of_last.stop_runs;
    if (met && end_of_last.stop_runs > 0) {
      const ProgramPath::StopRun& spanning = out.stops[end_of_last.stop_runs - 1];
      // Adds what the old run gained after the checkpoint met: a run of 5 that stood at 3 there
      // adds 2. `runs` is not empty, since the stops lined up and the last pass had one.
      runs.back().length += spanning.length - end_of_last.last_run_length;
    } else if (!met) {
      old_from = out.stops.size();
    }
    Splice(out.stops, base_runs_, old_from, std::move(runs));
    const std::size_t tail = base_runs_ + (new_runs - base_runs_);
    for (std::size_t i = tail; i < out.stops.size(); ++i) {
      out.stops[i].first = static_cast<std::uint32_t>(out.stops[i].first + move_shift);
    }
    const std::int64_t run_shift =
        static_cast<std::int64_t>(new_runs) - static_cast<std::int64_t>(end_of_last.stop_runs);
    out.stop_count += stop_shift;
    // The checkpoints: those read in place of the last pass's, the last
    // pass's after them moved on.
    std::size_t first_cp = 0;
    while (first_cp < cps.size() && cps[first_cp].line < began_) ++first_cp;
    // The old checkpoint at began_ is replaced as well, because its tally covers lines that were
    // read again.
    const std::size_t end_cp = met ? match_ : cps.size();
    // Done before the splice, while match_ still counts in the old list.
    for (std::size_t i = end_cp; i < cps.size(); ++i) {
      ProgramPath::Checkpoint& c = cps[i];
      c.line += shift;
      c.state.number += shift;
      c.moves = static_cast<std::size_t>(static_cast<std::int64_t>(c.moves) + move_shift);
      c.arcs = static_cast<std::size_t>(static_cast<std::int64_t>(c.arcs) + arc_shift);
      c.notes = static_cast<std::size_t>(static_cast<std::int64_t>(c.notes) + note_shift);
      // This checkpoint lies in the run that spans the meeting point, so its length is counted
      // from the new run's start: 5 here, 3 at the meeting and 7 read give 9. The test must come
      // before stop_runs is moved on.
      if (c.stop_runs == end_of_last.stop_runs && c.stop_runs > 0) {
        c.last_run_length = c.last_run_length - end_of_last.last_run_length + read_length;
      }
      c.stop_runs = static_cast<std::size_t>(static_cast<std::int64_t>(c.stop_runs) + run_shift);
      if (c.last_stop >= 0) c.last_stop += move_shift;
      c.stop_count += stop_shift;
      c.tally.Shift(shift);
    }
    Splice(cps, first_cp, end_cp, std::move(path_.checkpoints));
    path_ = ProgramPath();
  }
  out.lines = line_count;
  out.held_blocks = blocks_.has_value();
  // The figures, the box.
  FigureTally all;
  // The checkpoints must be in line order, as Join keeps the first program end and the first call
  // of each tool.
  for (const ProgramPath::Checkpoint& c : out.checkpoints) all.Join(c.tally);
  out.figures = FiguresOfTally(all, out.moves.notes, blocks_, settings_, stop_dwell_);
  out.box.reset();
  // Without a move there is no box. Otherwise it also takes in the start point, which the extents
  // in the figures do not add by themselves.
  if (all.any) {
    ProgramPath::Box box{all.min, all.max};
    const MotionPoint& s = out.moves.start;
    box.min = {std::min(box.min.x, s.x), std::min(box.min.y, s.y), std::min(box.min.z, s.z)};
    box.max = {std::max(box.max.x, s.x), std::max(box.max.y, s.y), std::max(box.max.z, s.z)};
    out.box = box;
  }
  return out;
}

}  // namespace kvt7
