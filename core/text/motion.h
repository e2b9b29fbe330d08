// The motion of a part program: the tool's path read from its lines, on top
// of the line reader (core/text/gcode_line.h), in one pass over the lines in
// order, whole or in the pieces a stream brings.
//
// What a consumer gets:
// - Every move as a MotionEvent (full precision, with its start, feed and
//   length) through a MotionSink, as soon as its line ends; and, through the
//   MotionStore sink, the compact stored form MotionMoves: a MotionMove of 16
//   bytes per move (end point, line, kind) and a MotionArc per arc move in a
//   side table. Arcs stay arcs: a full circle or a helix is one move.
// - Every line it cannot read as a MotionNote (line and reason), and the
//   lines whose move it skips (a G28 without a target) the same way. Such a
//   line changes nothing of the position or the modal state that it could
//   not read: nothing is guessed.
// - The facts and the modal state of each line as the line reader and the
//   program reader give them (line(), state()), so that one pass also decides
//   the step rules (core/convert/step_rules.h).
//
// Coordinates, always in mm (G20 inch values times 25.4) and absolute: the
// frame of the program's start, with the G92 offsets applied (after
// "G0 X10" and "G92 X0", "G0 X5" ends at x 15). The work offsets G54 to G59
// are the frame the program is drawn in and are not applied; tool length and
// radius compensation are not applied either: the path is the programmed
// one. The position at the start is (0, 0, 0).
//
// Lines are numbered from 1 in the text as it stands. The moves of a line
// carry its number; moves come in line order, so a line's moves are a run in
// MotionMoves::moves (found by binary search, FirstMoveOf).
//
// The modal state read (see MotionReader for how a line is read): the motion
// mode G0 G1 G2 G3 and the canned cycles G73 G81-G89 (R plane, Z, G98/G99
// return, L repeats), the plane G17 G18 G19, G90/G91, arc centres by I J K
// (incremental, or absolute after G90.1) or R (negative: more than half a
// turn), G20/G21, G92 (G92.1 clears it), G53 and G28/G30 where their target
// is given, G52 local offsets, feed F (G94 per minute; G95 per revolution,
// times S; G93 inverse time), spindle S,
// tool T and M6, dwell G04 (P in milliseconds, X or U in seconds), and the
// program end (M2, M30: no move is read after it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/gcode_line.h"

namespace kvt7 {

enum class MoveKind : std::uint8_t {
  kRapid,   // G0, and the rapid parts of a canned cycle, G53, G28/G30
  kFeed,    // G1, and the feed parts of a canned cycle
  kArcCw,   // G2: clockwise seen from the plane's normal (see MotionPlane)
  kArcCcw,  // G3: counter-clockwise
};

constexpr bool IsArc(MoveKind kind) {
  return kind == MoveKind::kArcCw || kind == MoveKind::kArcCcw;
}

// The plane of an arc, and its axes: the arc turns in (first, second) about
// the normal, right-handed (first x second = normal):
//   kXY (G17): first X, second Y, normal Z;
//   kZX (G18): first Z, second X, normal Y;
//   kYZ (G19): first Y, second Z, normal X.
enum class MotionPlane : std::uint8_t { kXY, kZX, kYZ };

// Where a move comes from, beside its kind (bits of MotionMove::flags).
inline constexpr std::uint8_t kMoveCycle = 1;      // a part of a canned cycle
inline constexpr std::uint8_t kMoveMachine = 2;    // G53: the target in machine coordinates
inline constexpr std::uint8_t kMoveReference = 4;  // G28/G30: to the target given

struct MotionPoint {
  double x = 0;
  double y = 0;
  double z = 0;

  bool operator==(const MotionPoint&) const = default;
};

// A point in a plane's axes (x: the first, y: the second, z: the normal),
// and back.
MotionPoint ToPlane(MotionPlane plane, const MotionPoint& p);
MotionPoint FromPlane(MotionPlane plane, const MotionPoint& p);

// One move as stored: 16 bytes. Its start is the end of the move before it
// (MotionMoves::start for the first).
struct MotionMove {
  // The largest line number a move carries: the moves of lines past it
  // carry it.
  static constexpr std::uint32_t kLastLine = (1U << 28) - 1;

  float x = 0;  // the end point, mm
  float y = 0;
  float z = 0;
  // The line's number (from 1) in the low 28 bits, the kind in the next two
  // and where the move comes from in the top two (0 none, then kMoveCycle,
  // kMoveMachine, kMoveReference by their bit's position plus one).
  std::uint32_t packed = 0;

  std::uint32_t line() const { return packed & kLastLine; }
  MoveKind kind() const { return static_cast<MoveKind>((packed >> 28) & 3U); }
  std::uint8_t flags() const {
    const std::uint32_t from = packed >> 30;
    return from == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(1U << (from - 1));
  }
  void Set(std::int64_t line, MoveKind kind, std::uint8_t flags) {
    const std::uint32_t from = flags == 0 ? 0U : flags == 1 ? 1U : flags == 2 ? 2U : 3U;
    const std::uint32_t number =
        line > std::int64_t{kLastLine} ? kLastLine : static_cast<std::uint32_t>(line);
    packed = number | static_cast<std::uint32_t>(kind) << 28 | from << 30;
  }
  // The same move on a line `by` further on.
  void MoveLine(std::int64_t by) { Set(std::int64_t{line()} + by, kind(), flags()); }
};
static_assert(sizeof(MotionMove) == 16);

// The arc of an arc move, in the side table (MotionMoves::arcs), in the order
// of the moves.
struct MotionArc {
  std::uint32_t move = 0;  // the index of its move in MotionMoves::moves
  float cx = 0;            // the centre, mm; its coordinate along the normal is the start's
  float cy = 0;
  float cz = 0;
  // The angle turned, in radians, in the plane's (first, second) axes:
  // positive for G3, negative for G2; a full circle is 2 pi, a helix of n
  // turns more. Along the normal the arc goes evenly from the start's
  // coordinate to the end's (a helix).
  float sweep = 0;
  MotionPlane plane = MotionPlane::kXY;
};

// A line the reader cannot read, or a move it skips.
enum class MotionIssue : std::uint8_t {
  kUnreadableLine,       // the line reader finds it unreadable ("#1=2", "X[1+2]")
  kTooManyWords,         // more words than the line reader keeps (GcodeLineReader::kMaxWords)
  kWordTwice,            // a letter of a value (X Y Z I J K R P Q F S T L) twice on the line
  kCodeNotRead,          // a G code the reader does not know: the line is not read
  kNoMotionMode,         // axis words with no motion mode in force (none yet, or after G80)
  kValueOutOfRange,      // a length (X Y Z I J K R Q) beyond 1,000,000 in the program's units
  kArcNoCentre,          // G2/G3 with an end point but no I J K and no R
  kArcRadiusMismatch,    // the end point is not on the circle of the centre given
  kArcRadiusTooSmall,    // R is less than half the distance from the start to the end
  kArcFullCircleByR,     // R with the end at the start: no centre
  kArcCentreAndR,        // both I J K and R given
  kCycleNoR,             // a canned cycle with no R plane given yet
  kCycleNoZ,             // a canned cycle with no depth given yet
  kCycleRepeatsNotRead,  // L (or K in G17) of a cycle not a whole number of 0 or more
  kMotionNotRead,        // a motion mode that is not read (G33, G38.x, G74, G76, ...)
  kReferenceNoTarget,    // G28/G30 with no target: the move is skipped
  kMachineNoTarget,      // G53 with no target
  kTransformNotRead,  // G51 scaling, G68 rotation and the like: the lines after are drawn without
  kCallNotRead,       // M98, G65: the called program is not drawn
  kAxisNotRead,       // A B C U V W on a motion line: those axes are not drawn
  kFeedMissing,       // a feed move with no feed in force: its time is not counted
};

// The reason of an issue as a plain sentence, for lists and JSON.
std::string_view MotionIssueText(MotionIssue issue);

struct MotionNote {
  std::int64_t line = 0;  // from 1
  MotionIssue issue = MotionIssue::kUnreadableLine;

  bool operator==(const MotionNote&) const = default;
};

// One move in full, as the sink gets it.
struct MotionEvent {
  std::int64_t line = 0;
  MoveKind kind = MoveKind::kRapid;
  std::uint8_t flags = 0;
  MotionPoint from;
  MotionPoint to;
  // Arcs only (zero for straight moves): plane, centre (its coordinate along
  // the normal the start's), sweep (as MotionArc::sweep) and radius.
  MotionPlane plane = MotionPlane::kXY;
  MotionPoint centre;
  double sweep = 0;
  double radius = 0;
  // The path length, mm (along the helix for arcs).
  double length = 0;
  // The feed for this move in mm/min (G95: F times S), 0 if none is in
  // force; for G93 (inverse time) see minutes.
  double feed = 0;
  // The move's time in minutes at its feed (feed moves and arcs, 0 without a
  // feed; rapids 0: their rate is the consumer's).
  double minutes = 0;
};

// What the reader gives, line by line. All but Move have an empty default.
class MotionSink {
 public:
  virtual ~MotionSink() = default;
  // A move, in order; the moves of a line come before its LineEnd.
  virtual void Move(const MotionEvent& move) = 0;
  // A dwell: G04 on a line, or the dwell P at the bottom of a G82, G84, G88
  // or G89 hole.
  virtual void Dwell(std::int64_t line, double seconds);
  // A T word with a whole value of 0 or more (other T words are passed over).
  virtual void Tool(std::int64_t line, std::int64_t tool);
  // An F word (mm/min, or the value in mm per revolution under G95) and an
  // S word, as written (F in mm).
  virtual void FeedRate(std::int64_t line, double feed);
  virtual void SpindleSpeed(std::int64_t line, double speed);
  virtual void Note(const MotionNote& note);
  // After each line, with its facts and the modal state it leaves.
  virtual void LineEnd(std::int64_t line, const GcodeLine& facts, const GcodeLineState& state);
};

// The moves in their stored form.
struct MotionMoves {
  MotionPoint start;  // where the first move starts: (0, 0, 0)
  std::vector<MotionMove> moves;
  std::vector<MotionArc> arcs;
  std::vector<MotionNote> notes;

  // The start of move `i`: the end of the one before it.
  MotionPoint StartOf(std::size_t i) const;
  // The arc of move `i` (nullptr when it is no arc): a binary search.
  const MotionArc* ArcOf(std::size_t i) const;
  // The first move of a line numbered `line` or later: moves.size() if none.
  std::size_t FirstMoveOf(std::int64_t line) const;
};

// A point on move `i` at `t` (0: its start, 1: its end), along the arc for
// an arc move; for drawing arcs as chords as fine as a view needs.
MotionPoint PointOn(const MotionMoves& moves, std::size_t i, double t);

// The sink that keeps the stored form, the notes included. Read in slices:
// feed any number of lines to the reader, then read moves() from the index
// where the last slice ended; what was stored keeps its index and its value
// (the vectors only grow, so pointers into them last only while no room is
// taken beyond what was reserved).
class MotionStore : public MotionSink {
 public:
  void Move(const MotionEvent& move) override;
  void Note(const MotionNote& note) override;

  // Room for `moves` moves and `arcs` arcs before the vectors grow: a
  // consumer that knows the text's size can ask for about one move per 24
  // bytes of it, which saves the copies and fresh pages of their growth.
  void Reserve(std::size_t moves, std::size_t arcs) {
    moves_.moves.reserve(moves);
    moves_.arcs.reserve(arcs);
  }

  const MotionMoves& moves() const { return moves_; }
  MotionMoves Take() { return std::move(moves_); }

 private:
  MotionMoves moves_;
};

// All that the lines read so far leave for the lines after them: the motion
// reader's modal state, position and line number. Kept at checkpoints, it
// lets a changed text be read again from the checkpoint before the change;
// two states that are the same (SameAs) give the same moves, notes and
// figures for the same lines after them.
struct MotionState {
  std::int64_t number = 0;  // the last line read
  MotionPoint position;     // mm, absolute
  GcodeProgramReader program;
  GcodeLineState line_state;     // as the program reader left it after the last line
  std::uint8_t tape_lines = 0;   // tape lines read, up to 2 (as the program reader counts them)
  bool inch = false;             // G20
  bool incremental = false;      // G91
  bool centre_absolute = false;  // G90.1
  MotionPlane plane = MotionPlane::kXY;
  std::int16_t motion = -1;     // the motion mode in tenths, as GcodeLine::motion
  std::int16_t feed_mode = 94;  // 93, 94, 95
  bool retract_initial = true;  // G98 (G99: to the R plane)
  bool ended = false;           // past the program end
  bool feed_noted = false;      // a missing feed was noted since the last F
  MotionPoint offset92;         // G92: added to the program's coordinates
  MotionPoint offset52;         // G52: added as well
  double feed = 0;              // F in mm (per minute or per revolution; G93: 1/min)
  double spindle = 0;           // S
  // The canned cycle: its initial level along the plane's normal (mm,
  // absolute), and R, Z (mm, as written: absolute in the program's frame, or
  // under G91 distances), the peck Q (mm) and the dwell P (s), each once
  // given.
  bool cycle_on = false;  // a cycle has begun: its initial level is set
  double cycle_initial = 0;
  bool has_r = false, has_z = false;
  double cycle_r = 0, cycle_z = 0, cycle_q = 0, cycle_p = 0;

  // The same state for the lines to come, whatever the line numbers.
  bool SameAs(const MotionState& other) const;
};

// Reads the motion over the lines in order. Give a line whole with Line, or
// in pieces with Feed and then End; each End gives the sink that line's
// moves, dwells, words and notes, then LineEnd. One reader reads one program
// from its first line; it holds a fixed amount of memory and allocates
// nothing (the sink may).
//
// How a line is read, in this order: units (G20/G21), feed mode and F, S,
// T; a G04 line is a dwell and nothing else; plane, distance modes, G98/G99;
// G10 lines are data, not moves; G92/G92.1 and G52 set offsets from their
// axis words; G28/G30 and G53 are a rapid to their target (G53's in machine
// coordinates, without offsets, whatever G90/G91), without one a note; then
// the motion mode, the line's or the one in force, moves to the line's axis
// words (an arc also on I J K or R alone). A canned cycle drills on a line
// with an X, Y or Z word (the drilling axis is the plane's normal): up to R
// first if below it, over the hole, down to R, then G73 G81 G82 G86 G88 feed
// down and rapid out, G83 in pecks of Q back up to R each time, G84 G85 G89
// feed down and back up to R, G87 rapid to R and feed up to Z; the return
// is to R (G99) or the initial level (G98; R when the initial level is
// below it); under G91 R is from the initial level and Z from R; L (or K in
// G17) repeats, each hole moved by the increments again under G91. R, Z, Q
// and P stay for the cycle's next lines and are cleared when it ends.
// A line that holds an unknown G code, scaling or rotation (G51, G68), a
// macro call (G65, G66), a letter given twice or a length beyond 1,000,000
// is not read at all: its note, and nothing else of it. In a motion mode
// that is not read (G33, G38.x, G74, G76) a line's axis words are noted and
// not moved to. M98/M99 are noted and the rest of their line is read.
class MotionReader {
 public:
  explicit MotionReader(MotionSink& sink);

  void Feed(const char* data, std::size_t size) { reader_.Feed(data, size); }
  void Feed(std::string_view bytes) { reader_.Feed(bytes.data(), bytes.size()); }
  void End() { Ended(reader_.End()); }
  // A whole line: the same as Feed and End, faster for a short line.
  void Line(std::string_view line) { Ended(reader_.Read(line)); }

  std::int64_t number() const { return now_.number; }              // of the last line ended
  const GcodeLine& line() const { return *line_; }                 // its facts, until the next line
  const GcodeLineState& state() const { return now_.line_state; }  // the modal state it leaves
  std::span<const GcodeWord> words() const { return reader_.Words(); }
  MotionPoint position() const { return now_.position; }  // after the last line, mm

  // The whole state after the last line ended; a reader given it back goes
  // on as if it had read the lines before (line() is then a blank line's).
  const MotionState& Saved() const { return now_; }
  void Restore(const MotionState& state);

 private:
  struct Words;
  void Ended(const GcodeLine& line);
  void Apply();
  void Note(MotionIssue issue);
  // A move from the position to `to` (mm, absolute); arcs with their plane,
  // centre, sweep and radius.
  void Emit(MoveKind kind, std::uint8_t flags, const MotionPoint& to);
  void EmitArc(MoveKind kind, const MotionPoint& to, const MotionPoint& centre, double sweep,
               double radius);
  void Send(MotionEvent& event);
  void Straight(const Words& w, MoveKind kind);
  void Arc(const Words& w, MoveKind kind);
  void Cycle(const Words& w);
  MotionPoint Target(const Words& w, bool absolute_machine) const;

  MotionSink& sink_;
  GcodeLineReader reader_{GcodeLineReader::Kept::kValues};
  // The reader's facts of the last line (a copy of them would wait for the
  // stores that made them).
  const GcodeLine* line_;
  MotionEvent event_;        // the move being given, filled in anew for each
  std::uint32_t noted_ = 0;  // the issues noted on the current line, by bit
  MotionState now_;
};

}  // namespace kvt7
