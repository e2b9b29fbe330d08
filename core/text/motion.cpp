/*
 * Turns the words of program lines into straight moves and arcs in millimetres, and keeps them in
 * a compact form that can be searched and sampled. Ended takes a line's facts, advances the modal
 * state and calls Apply, which checks the words and G codes before it changes anything, then goes
 * to a straight move, an arc or a canned cycle. Those end in Send, which works out feed and time,
 * gives the event to the sink and moves the position on. One event object is reused for the moves,
 * and the modal state lives in a single MotionState that can be saved and restored between lines.
 */
#include "core/text/motion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kvt7 {

// The switch has no default, so that a compiler can warn when an issue is added without a text.
std::string_view MotionIssueText(MotionIssue issue) {
  switch (issue) {
    case MotionIssue::kUnreadableLine:
      return "the line cannot be read";
    case MotionIssue::kTooManyWords:
      return "more words on the line than are read";
    case MotionIssue::kWordTwice:
      return "a letter given twice on the line";
    case MotionIssue::kCodeNotRead:
      return "a G code that is not read: the line is not drawn";
    case MotionIssue::kValueOutOfRange:
      return "a length beyond 1,000,000 in the program's units";
    case MotionIssue::kNoMotionMode:
      return "axis words with no motion mode (G0 G1 G2 G3 or a cycle) in force";
    case MotionIssue::kArcNoCentre:
      return "an arc with no centre (I J K) and no radius (R)";
    case MotionIssue::kArcRadiusMismatch:
      return "the arc's end point is not on its circle";
    case MotionIssue::kArcRadiusTooSmall:
      return "the arc's radius R is less than half the distance to its end point";
    case MotionIssue::kArcFullCircleByR:
      return "a full circle by R has no centre";
    case MotionIssue::kArcCentreAndR:
      return "an arc with both a centre (I J K) and a radius (R)";
    case MotionIssue::kCycleNoR:
      return "a canned cycle with no R plane";
    case MotionIssue::kCycleNoZ:
      return "a canned cycle with no depth";
    case MotionIssue::kCycleRepeatsNotRead:
      return "a canned cycle's repeats (L) are not a whole number of 0 or more";
    case MotionIssue::kMotionNotRead:
      return "a motion mode that is not drawn";
    case MotionIssue::kReferenceNoTarget:
      return "G28/G30 with no target: the move is not drawn";
    case MotionIssue::kMachineNoTarget:
      return "G53 with no target";
    case MotionIssue::kTransformNotRead:
      return "scaling, rotation or mirroring is not applied to the lines after it";
    case MotionIssue::kCallNotRead:
      return "a call: the called program is not drawn";
    case MotionIssue::kAxisNotRead:
      return "an axis other than X, Y and Z is not drawn";
    case MotionIssue::kFeedMissing:
      return "a feed move with no feed: its time is not counted";
  }
  // Reached by a value that is no enumerator, since each enumerator returns above.
  return "";
}

// Empty bodies let a sink override just the events it needs; Move is pure and has to be written.
void MotionSink::Dwell(std::int64_t, double) {}
void MotionSink::Tool(std::int64_t, std::int64_t) {}
void MotionSink::FeedRate(std::int64_t, double) {}
void MotionSink::SpindleSpeed(std::int64_t, double) {}
void MotionSink::Note(const MotionNote&) {}
void MotionSink::LineEnd(std::int64_t, const GcodeLine&, const GcodeLineState&) {}

// The axes are rotated, not swapped, so the sense of turning is kept: in each plane a positive
// angle in (x, y) of the result is counter-clockwise about the normal.
MotionPoint ToPlane(MotionPlane plane, const MotionPoint& p) {
  switch (plane) {
    case MotionPlane::kZX:
      return {p.z, p.x, p.y};
    case MotionPlane::kYZ:
      return {p.y, p.z, p.x};
    default:
      return p;
  }
}

// The inverse rotation: for kZX, (1, 2, 3) goes to (3, 1, 2) in ToPlane and comes back here as (y,
// z, x) = (1, 2, 3). A change to one function needs the matching change in the other.
MotionPoint FromPlane(MotionPlane plane, const MotionPoint& p) {
  switch (plane) {
    case MotionPlane::kZX:
      return {p.y, p.z, p.x};
    case MotionPlane::kYZ:
      return {p.z, p.x, p.y};
    default:
      return p;
  }
}

MotionPoint MotionMoves::StartOf(std::size_t i) const {
  // An index one past the last move is allowed and gives the end of the path; anything beyond that
  // falls back to the start point instead of reading outside the vector.
  if (i == 0 || i > moves.size()) return start;
  const MotionMove& m = moves[i - 1];
  return {m.x, m.y, m.z};
}

const MotionArc* MotionMoves::ArcOf(std::size_t i) const {
  // Needs the arcs sorted by move index, which holds because the store appends them in move order.
  // With arcs at moves 2 and 7, a search for 5 stops at 7, which is not equal, so the result is
  // null.
  const auto it = std::lower_bound(arcs.begin(), arcs.end(), i,
                                   [](const MotionArc& a, std::size_t v) { return a.move < v; });
  return it != arcs.end() && it->move == i ? &*it : nullptr;
}

std::size_t MotionMoves::FirstMoveOf(std::int64_t line) const {
  const auto it = std::lower_bound(
      moves.begin(), moves.end(), line,
      [](const MotionMove& m, std::int64_t v) { return static_cast<std::int64_t>(m.line()) < v; });
  return static_cast<std::size_t>(it - moves.begin());
}

// The index must be that of a stored move; it is not checked here. An arc move with no entry in
// the side table is treated as a straight one.
MotionPoint PointOn(const MotionMoves& moves, std::size_t i, double t) {
  const MotionPoint a = moves.StartOf(i);
  const MotionMove& m = moves.moves[i];
  const MotionPoint b{m.x, m.y, m.z};
  const MotionArc* arc = IsArc(m.kind()) ? moves.ArcOf(i) : nullptr;
  if (arc == nullptr) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  const MotionPoint s = ToPlane(arc->plane, a);
  const MotionPoint c = ToPlane(arc->plane, {arc->cx, arc->cy, arc->cz});
  const double w = s.z + (ToPlane(arc->plane, b).z - s.z) * t;
  const double r = std::hypot(s.x - c.x, s.y - c.y);
  // The radius and the first angle come from the start point, so at t = 1 an arc ends where its
  // sweep leads, which can differ from the stored end by rounding or by the tolerance Arc allows.
  // From (10, 0) about (0, 0) with a sweep of pi/2, t = 0.5 gives about (7.07, 7.07).
  const double angle = std::atan2(s.y - c.y, s.x - c.x) + static_cast<double>(arc->sweep) * t;
  return FromPlane(arc->plane, {c.x + r * std::cos(angle), c.y + r * std::sin(angle), w});
}

void MotionStore::Move(const MotionEvent& e) {
  MotionMove m;
  m.x = static_cast<float>(e.to.x);
  m.y = static_cast<float>(e.to.y);
  m.z = static_cast<float>(e.to.z);
  m.Set(e.line, e.kind, e.flags);
  if (IsArc(e.kind)) {
    MotionArc a;
    // The size before the push below is the index this move is about to get, so the arc has to be
    // recorded first.
    a.move = static_cast<std::uint32_t>(moves_.moves.size());
    a.cx = static_cast<float>(e.centre.x);
    a.cy = static_cast<float>(e.centre.y);
    a.cz = static_cast<float>(e.centre.z);
    a.sweep = static_cast<float>(e.sweep);
    a.plane = e.plane;
    moves_.arcs.push_back(a);
  }
  moves_.moves.push_back(m);
}

void MotionStore::Note(const MotionNote& note) { moves_.notes.push_back(note); }

// The values of a line's words, by letter.
struct MotionReader::Words {
  // Only the values of the letters in `has` are set (the rest is left
  // uncleared: a line is read in a few tens of nanoseconds).
  std::uint32_t has = 0;    // by bit, 'A' at 0
  // Bits for letters not on the line stay 0, so Whole is false for them.
  std::uint32_t whole = 0;  // the values that are whole numbers, by bit
  std::array<double, 26> value;

  static constexpr std::uint32_t Bit(char c) { return 1U << (c - 'A'); }
  bool Has(char c) const { return (has & Bit(c)) != 0; }
  bool Whole(char c) const { return (whole & Bit(c)) != 0; }
  // Does not test whether the letter was given: an absent letter's value is uninitialised, so ask
  // Has first or use Or0.
  double operator[](char c) const { return value[static_cast<std::size_t>(c - 'A')]; }
  double Or0(char c) const { return Has(c) ? (*this)[c] : 0.0; }
  bool Any(std::uint32_t mask) const { return (has & mask) != 0; }
};

namespace {

// Takes capital letters A to Z; "XYZ" sets bits 23, 24 and 25, the same numbering as Words::Bit.
constexpr std::uint32_t MotionReader_Mask(std::string_view letters) {
  std::uint32_t mask = 0;
  for (const char c : letters) mask |= 1U << (c - 'A');
  return mask;
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kInch = 25.4;

// Letters whose value a line gives at most once.
constexpr std::uint32_t kOnce = MotionReader_Mask("XYZIJKRPQFSTLUABCVW");
constexpr std::uint32_t kXyz = MotionReader_Mask("XYZ");
// Lengths, and the largest one read: beyond it a double no longer holds a
// path's hundredths of a micrometre after a few thousand moves.
constexpr std::uint32_t kLengths = MotionReader_Mask("XYZIJKRQ");
constexpr double kLongest = 1e6;

constexpr double kTens[10] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr std::uint64_t kWholeTens[10] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

// The value of a number, as GcodeNumber::Value but inline, and rounded once
// where the digits fit a double exactly.
double ValueOf(const GcodeNumber& n) {
  double v;
  if (n.fraction_digits == 0) {
    v = static_cast<double>(n.whole);
  } else if (n.whole < 1000000) {
    // Both parts are joined as one integer before the division: 12.345 becomes 12345 / 1000. With
    // a whole part below 1,000,000 and at most nine decimals the integer stays below 10^15, which
    // a double holds exactly, so the division is the one rounding.
    const std::uint64_t scale = kWholeTens[n.fraction_digits];
    v = static_cast<double>(n.whole * scale + n.fraction) / kTens[n.fraction_digits];
  } else {
    return n.Value();
  }
  return n.negative ? -v : v;
}

// An index other than 0 or 1 gives z, so callers must keep to 0, 1 and 2.
double& Axis(MotionPoint& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
double Axis(const MotionPoint& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// The axes of a plane: first, second, normal (0 X, 1 Y, 2 Z); and the
// letters of its centre offsets.
struct PlaneAxes {
  int first, second, normal;
  char first_centre, second_centre;
};
// The order must agree with ToPlane: the first axis here is the x there, and the centre letters
// belong to the same two axes.
constexpr PlaneAxes AxesOf(MotionPlane plane) {
  switch (plane) {
    case MotionPlane::kZX:
      return {2, 0, 1, 'K', 'I'};
    case MotionPlane::kYZ:
      return {1, 2, 0, 'J', 'K'};
    default:
      return {0, 1, 2, 'I', 'J'};
  }
}
constexpr char kAxisLetter[3] = {'X', 'Y', 'Z'};

// Modes are in tenths, so G81 is 810. G80 (800) is left out, which is how it ends a cycle in
// Apply.
constexpr bool IsCycleMode(int t) { return t == 730 || (t >= 810 && t <= 890 && t % 10 == 0); }

}  // namespace

namespace {
// Gives line_ something to point at before a line has been read and after Restore, so line() can
// be dereferenced at any time.
const GcodeLine kNoLine;
}  // namespace

MotionReader::MotionReader(MotionSink& sink) : sink_(sink), line_(&kNoLine) {}

// The line reader is not touched, so this belongs between lines, not between Feed and End. Nothing
// is sent to the sink.
void MotionReader::Restore(const MotionState& state) {
  now_ = state;
  line_ = &kNoLine;
  noted_ = 0;
}

// The line number is left out on purpose: after a line is inserted, the states further down can
// still match. The program reader is not compared itself; the facts it left in line_state and the
// tape count stand in for it. Doubles are compared exactly, as a tiny difference would shift later
// moves.
bool MotionState::SameAs(const MotionState& o) const {
  const GcodeLineState& a = line_state;
  const GcodeLineState& b = o.line_state;
  return position == o.position && a.motion == b.motion && a.compensation == b.compensation &&
         a.cycle == b.cycle && a.program_end == b.program_end && a.after_end == b.after_end &&
         tape_lines == o.tape_lines && inch == o.inch && incremental == o.incremental &&
         centre_absolute == o.centre_absolute && plane == o.plane && motion == o.motion &&
         feed_mode == o.feed_mode && retract_initial == o.retract_initial && ended == o.ended &&
         feed_noted == o.feed_noted && offset92 == o.offset92 && offset52 == o.offset52 &&
         feed == o.feed && spindle == o.spindle && cycle_on == o.cycle_on &&
         cycle_initial == o.cycle_initial && has_r == o.has_r && has_z == o.has_z &&
         cycle_r == o.cycle_r && cycle_z == o.cycle_z && cycle_q == o.cycle_q &&
         cycle_p == o.cycle_p;
}

void MotionReader::Ended(const GcodeLine& line) {
  line_ = &line;
  now_.line_state = now_.program.Next(*line_);
  // Stops at 2, so that states after two tape lines and after more of them compare equal.
  if (line_->kind == GcodeLineKind::kTape && now_.tape_lines < 2) ++now_.tape_lines;
  // Counted before Apply, since moves and notes take their line number from here. Lines after the
  // program end are counted too.
  ++now_.number;
  noted_ = 0;
  if (!now_.ended) {
    Apply();
    // Set after Apply, so the line that brings the end is itself still read; later ones reach the
    // sink through LineEnd alone.
    if (now_.line_state.after_end) now_.ended = true;
  }
  sink_.LineEnd(now_.number, *line_, now_.line_state);
}

// Passes on an issue at most once per line, however often it comes up, for example from the many
// feed moves of one cycle. The mask has 32 bits, so the enumerators must stay below 32.
void MotionReader::Note(MotionIssue issue) {
  const std::uint32_t bit = 1U << static_cast<unsigned>(issue);
  if ((noted_ & bit) != 0) return;
  noted_ |= bit;
  sink_.Note(MotionNote{now_.number, issue});
}

// Works in two stages: the first collects the words and codes in local variables and may return
// with a note, the second updates now_ and emits moves. An early return in the first stage
// therefore leaves position and modes as they were. Keep new checks that refuse a line before the
// units are set.
void MotionReader::Apply() {
  const GcodeLine& line = *line_;
  if (line.IsUnreadable()) return Note(MotionIssue::kUnreadableLine);
  if (line.kind != GcodeLineKind::kOrdinary) return;
  // Also guards the array of G codes below, which has room for kMaxWords entries.
  if (line.words > GcodeLineReader::kMaxWords) return Note(MotionIssue::kTooManyWords);

  // The words: values by letter, G and M codes apart.
  Words w;
  std::array<std::int64_t, GcodeLineReader::kMaxWords> g;  // set up to g_count
  std::size_t g_count = 0;
  bool call = false;
  for (const GcodeWord& word : reader_.Words()) {
    const char c = word.letter;
    if (c == 'G') {
      // Tenths keep codes with a decimal apart as integers: G1 is 10, G90.1 is 901.
      g[g_count++] = word.number.Tenths();
      continue;
    }
    if (c == 'M') {
      if (word.number.IsWhole() && !word.number.negative &&
          (word.number.whole == 98 || word.number.whole == 99)) {
        call = true;
      }
      continue;
    }
    const std::uint32_t bit = Words::Bit(c);
    // Letters outside kOnce, such as N, D and H, may come again; the later value then replaces the
    // earlier one.
    if ((w.has & bit & kOnce) != 0) return Note(MotionIssue::kWordTwice);
    w.has |= bit;
    const double v = ValueOf(word.number);
    // Tested before the inch scale is applied, so the limit is in the program's units; 1,000,000
    // itself passes. The negated comparison would refuse a NaN as well.
    if ((bit & kLengths) != 0 && !(std::abs(v) <= kLongest)) {
      return Note(MotionIssue::kValueOutOfRange);
    }
    w.value[static_cast<std::size_t>(c - 'A')] = v;
    if (word.number.IsWhole()) w.whole |= bit;
  }

  // The G codes, all known before anything of the line is done.
  int motion = -1;  // the line's motion code
  bool dwell = false, g92 = false, g92_clear = false, g52 = false, g53 = false, g10 = false;
  int reference = -1;  // 280 or 300
  int plane = -1, units = -1, distance = -1, centre = -1, feed_mode = -1, retract = -1;
  for (std::size_t i = 0; i < g_count; ++i) {
    const std::int64_t t = g[i];
    switch (t) {
      case 0:
      case 10:
      case 20:
      case 30:
      case 730:
      case 800:
      case 810:
      case 820:
      case 830:
      case 840:
      case 850:
      case 860:
      case 870:
      case 880:
      case 890:
      case 330:
      case 382:
      case 383:
      case 384:
      case 385:
      case 740:
      case 760:
        // The last code of a group on the line wins: "G0 G1 X5" is a feed move.
        motion = static_cast<int>(t);
        break;
      case 40:
        dwell = true;
        break;
      case 100:
        g10 = true;
        break;
      case 170:
      case 180:
      case 190:
        plane = static_cast<int>(t);
        break;
      case 200:
      case 210:
        units = static_cast<int>(t);
        break;
      case 280:
      case 300:
        reference = static_cast<int>(t);
        break;
      case 281:
      case 301:
        break;  // the position stored: no move
      case 150:
      case 400:
      case 410:
      case 420:
      case 430:
      case 440:
      case 490:
      case 500:
      case 501:
      case 540:
      case 541:
      case 550:
      case 560:
      case 570:
      case 580:
      case 590:
      case 591:
      case 592:
      case 593:
      case 610:
      case 611:
      case 640:
      case 690:
      case 960:
      case 970:
        break;  // no change to the path as drawn
      case 520:
        g52 = true;
        break;
      case 530:
        g53 = true;
        break;
      case 900:
      case 910:
        distance = static_cast<int>(t);
        break;
      case 901:
      case 911:
        centre = static_cast<int>(t);
        break;
      case 920:
        g92 = true;
        break;
      case 921:
      case 922:
        g92_clear = true;
        break;
      case 930:
      case 940:
      case 950:
        feed_mode = static_cast<int>(t);
        break;
      case 980:
      case 990:
        retract = static_cast<int>(t);
        break;
      case 160:
      case 510:
      case 511:
      case 680:
      case 681:
        return Note(MotionIssue::kTransformNotRead);
      case 650:
      case 660:
      case 661:
      case 670:
        return Note(MotionIssue::kCallNotRead);
      default:
        return Note(MotionIssue::kCodeNotRead);
    }
  }
  // Unlike the cases above, this does not return: the axis words beside M98 or M99 are still moved
  // to.
  if (call) Note(MotionIssue::kCallNotRead);

  // Units first: the line's values are in them.
  if (units >= 0) now_.inch = units == 200;
  const double scale = now_.inch ? kInch : 1.0;
  if (feed_mode >= 0) now_.feed_mode = static_cast<std::int16_t>(feed_mode / 10);
  if (w.Has('F')) {
    // Needs the units and feed mode of this same line, hence the order. Under G20, F10 is stored
    // as 254 mm/min; under G93 F is a count per minute, not a length, and is not scaled.
    now_.feed = now_.feed_mode == 93 ? w['F'] : w['F'] * scale;
    // A new F lets a missing feed be noted again, for example after F0.
    now_.feed_noted = false;
    sink_.FeedRate(now_.number, now_.feed);
  }
  if (w.Has('S')) {
    now_.spindle = w['S'];
    sink_.SpindleSpeed(now_.number, now_.spindle);
  }
  if (w.Has('T') && w.Whole('T') && w['T'] >= 0) {
    sink_.Tool(now_.number, static_cast<std::int64_t>(w['T']));
  }
  if (dwell) {
    // P goes before X and X before U: P500 gives 0.5 s. X is a time here and gets no inch scale.
    const double seconds = w.Has('P') ? w['P'] / 1000 : w.Has('X') ? w['X'] : w.Or0('U');
    sink_.Dwell(now_.number, seconds);
    return;
  }
  if (plane >= 0) {
    now_.plane = plane == 170   ? MotionPlane::kXY
                 : plane == 180 ? MotionPlane::kZX
                                : MotionPlane::kYZ;
  }
  if (distance >= 0) now_.incremental = distance == 910;
  if (centre >= 0) now_.centre_absolute = centre == 901;
  if (retract >= 0) now_.retract_initial = retract == 980;
  if (g10) return;  // data setting: its axis words are no move
  // Comes before the G92 step, so a line with both starts from cleared offsets.
  if (g92_clear) now_.offset92 = MotionPoint();
  if (w.Any(MotionReader_Mask("ABCUVW"))) Note(MotionIssue::kAxisNotRead);
  const bool axes = w.Any(kXyz);
  if (g92 || g52) {
    for (int a = 0; a < 3; ++a) {
      if (!w.Has(kAxisLetter[a])) continue;
      const double v = w[kAxisLetter[a]] * scale;
      if (g92) {
        // Solves v + offset92 + offset52 = position, so the tool stays put and its present place
        // gets the name v. At x 10 with a G52 offset of 3, "G92 X0" stores 7; a later "X5" then
        // ends at 5 + 7 + 3 = 15.
        Axis(now_.offset92, a) = Axis(now_.position, a) - v - Axis(now_.offset52, a);
      } else {
        // Replaces the local offset and does not add to it, so "G52 X0" removes the one in X.
        Axis(now_.offset52, a) = v;
      }
    }
    return;
  }
  if (reference >= 0 || g53) {
    if (!axes) {
      return Note(g53 ? MotionIssue::kMachineNoTarget : MotionIssue::kReferenceNoTarget);
    }
    // Returns before the motion mode is stored, so a G1 on the same line neither changes this
    // rapid nor stays in force.
    Emit(MoveKind::kRapid, g53 ? kMoveMachine : kMoveReference, Target(w, g53));
    return;
  }

  if (motion >= 0) {
    // Clears the cycle's data on leaving the cycles, so the next one must give R and depth again.
    // Going from G81 to G83 keeps them and the initial level.
    if (IsCycleMode(now_.motion) && !IsCycleMode(motion)) {
      now_.cycle_on = now_.has_r = now_.has_z = false;
      now_.cycle_q = now_.cycle_p = 0;
    }
    now_.motion = static_cast<std::int16_t>(motion);
  }
  if (IsCycleMode(now_.motion)) return Cycle(w);
  switch (now_.motion) {
    case 0:
      if (axes) Straight(w, MoveKind::kRapid);
      return;
    case 10:
      if (axes) Straight(w, MoveKind::kFeed);
      return;
    case 20:
    case 30:
      // Centre or radius words are enough, because a full circle may be written without an end
      // point.
      if (axes || w.Any(MotionReader_Mask("IJKR")))
        Arc(w, now_.motion == 20 ? MoveKind::kArcCw : MoveKind::kArcCcw);
      return;
    default:
      if (axes)
        Note(now_.motion < 0 || now_.motion == 800 ? MotionIssue::kNoMotionMode
                                                   : MotionIssue::kMotionNotRead);
      return;
  }
}

// Axes without a word keep the present position. At x 10, X5 gives 15 under G91; under G90 it
// gives 5 plus both offsets. The machine form ignores offsets and G91, but still takes inches.
MotionPoint MotionReader::Target(const Words& w, bool machine) const {
  const double scale = now_.inch ? kInch : 1.0;
  MotionPoint to = now_.position;
  for (int a = 0; a < 3; ++a) {
    const char c = kAxisLetter[a];
    if (!w.Has(c)) continue;
    const double v = w[c] * scale;
    if (machine) {
      Axis(to, a) = v;
    } else if (now_.incremental) {
      Axis(to, a) += v;
    } else {
      Axis(to, a) = v + Axis(now_.offset92, a) + Axis(now_.offset52, a);
    }
  }
  return to;
}

// The caller fills in kind, end point and length first; line, start, feed and time are set here.
void MotionReader::Send(MotionEvent& e) {
  e.line = now_.number;
  e.from = now_.position;
  e.feed = 0;
  e.minutes = 0;
  if (e.kind != MoveKind::kRapid) {
    double per_minute = now_.feed;
    // F0.2 at S1000 gives 200 mm/min. With S at 0 the result is 0 and counts as a missing feed.
    if (now_.feed_mode == 95) per_minute = now_.feed * now_.spindle;
    if (now_.feed_mode == 93) {
      // Inverse time gives the duration and the feed follows from it: F2 is half a minute, so a 30
      // mm move runs at 60 mm/min.
      e.minutes = now_.feed > 0 ? 1 / now_.feed : 0;
      e.feed = e.minutes > 0 ? e.length / e.minutes : 0;
    } else {
      e.feed = per_minute > 0 ? per_minute : 0;
      e.minutes = e.feed > 0 ? e.length / e.feed : 0;
    }
    // Noted once until the next F word; a move of no length needs no feed and is passed over.
    if (e.feed <= 0 && e.length > 0 && !now_.feed_noted) {
      now_.feed_noted = true;
      Note(MotionIssue::kFeedMissing);
    }
  }
  sink_.Move(e);
  // Has to follow the sink call and every use of the old position; the next move starts here.
  now_.position = e.to;
}

void MotionReader::Emit(MoveKind kind, std::uint8_t flags, const MotionPoint& to) {
  // The member event, its fields set one by one: clearing a fresh one costs
  // more than the move.
  MotionEvent& e = event_;
  e.kind = kind;
  e.flags = flags;
  e.to = to;
  // The event is reused, so the arc fields must be reset or a straight move would carry those of
  // the last arc.
  e.plane = MotionPlane::kXY;
  e.centre = MotionPoint();
  e.sweep = 0;
  e.radius = 0;
  e.length = std::sqrt((to.x - now_.position.x) * (to.x - now_.position.x) +
                       (to.y - now_.position.y) * (to.y - now_.position.y) +
                       (to.z - now_.position.z) * (to.z - now_.position.z));
  Send(e);
}

void MotionReader::Straight(const Words& w, MoveKind kind) { Emit(kind, 0, Target(w, false)); }

void MotionReader::Arc(const Words& w, MoveKind kind) {
  const double scale = now_.inch ? kInch : 1.0;
  const PlaneAxes axes = AxesOf(now_.plane);
  const MotionPoint to = Target(w, false);
  const MotionPoint s = ToPlane(now_.plane, now_.position);
  const MotionPoint e = ToPlane(now_.plane, to);
  const bool by_centre = w.Has(axes.first_centre) || w.Has(axes.second_centre);
  const bool by_radius = w.Has('R');
  if (by_centre && by_radius) return Note(MotionIssue::kArcCentreAndR);
  if (!by_centre && !by_radius) return Note(MotionIssue::kArcNoCentre);
  const double du = e.x - s.x, dv = e.y - s.y;
  const double chord = std::hypot(du, dv);
  const bool ccw = kind == MoveKind::kArcCcw;
  double cu = 0, cv = 0, radius = 0;
  if (by_radius) {
    const double r = w['R'] * scale;
    // Any circle of that radius through the one point would fit, so R cannot fix the centre.
    if (chord < 1e-9) return Note(MotionIssue::kArcFullCircleByR);
    const double half = chord / 2;
    const double rr = std::abs(r);
    double h2 = rr * rr - half * half;
    if (h2 < 0) {
      // Allows for rounded R values. With a chord of 20 and R9.99, the shortfall of 0.01 is within
      // 0.002 + 0.00999, so the centre goes to the middle of the chord and the radius becomes 10.
      if (half - rr > 0.002 + 0.001 * rr) return Note(MotionIssue::kArcRadiusTooSmall);
      h2 = 0;
    }
    const double h = std::sqrt(h2);
    // Left of the chord, seen from the start: (-dv, du).
    double side = ccw ? 1 : -1;
    // From (0, 0) to (6, 0) with R5, h is 4: G3 puts the centre at (3, 4) for the short way round,
    // and R-5 puts it at (3, -4) for the long way.
    if (r < 0) side = -side;
    cu = s.x + du / 2 - side * h * dv / chord;
    cv = s.y + dv / 2 + side * h * du / chord;
    radius = std::max(rr, half);
  } else {
    const double i = w.Or0(axes.first_centre) * scale;
    const double j = w.Or0(axes.second_centre) * scale;
    if (now_.centre_absolute) {
      // The offsets are turned into plane axes first, so that each is added to the centre word of
      // its own axis.
      const MotionPoint off =
          ToPlane(now_.plane, {now_.offset92.x + now_.offset52.x, now_.offset92.y + now_.offset52.y,
                               now_.offset92.z + now_.offset52.z});
      cu = i + off.x;
      cv = j + off.y;
    } else {
      cu = s.x + i;
      cv = s.y + j;
    }
    const double r1 = std::hypot(s.x - cu, s.y - cv);
    const double r2 = std::hypot(e.x - cu, e.y - cv);
    // The tolerance grows with size: at a radius of 50 the two distances may differ by 0.052 mm. A
    // centre on the start point is refused, as it gives no angle.
    if (r1 < 1e-9 || std::abs(r1 - r2) > 0.002 + 0.001 * std::max(r1, r2)) {
      return Note(MotionIssue::kArcRadiusMismatch);
    }
    radius = r1;
  }
  double sweep = std::atan2(e.y - cv, e.x - cu) - std::atan2(s.y - cv, s.x - cu);
  const bool full = chord < 1e-9;
  // The difference of two atan2 values can have the wrong sign for the direction: from 90 to 0
  // degrees G3 gives -90, which becomes 270. Ends that coincide within 1e-9 are set to a full turn
  // outright, as rounding could otherwise leave a tiny sweep.
  if (ccw) {
    while (sweep <= 0) sweep += 2 * kPi;
    if (full) sweep = 2 * kPi;
  } else {
    while (sweep >= 0) sweep -= 2 * kPi;
    if (full) sweep = -2 * kPi;
  }
  if (w.Has('P') && w.Whole('P') && w['P'] > 1) {
    // P counts the turn already in the sweep: a quarter arc with P3 turns 90 + 720 = 810 degrees.
    sweep += (ccw ? 2 : -2) * kPi * (w['P'] - 1);  // P turns
  }
  EmitArc(kind, to, FromPlane(now_.plane, {cu, cv, s.z}), sweep, radius);
}

void MotionReader::EmitArc(MoveKind kind, const MotionPoint& to, const MotionPoint& centre,
                           double sweep, double radius) {
  MotionEvent& e = event_;
  e.kind = kind;
  e.flags = 0;
  e.to = to;
  e.plane = now_.plane;
  e.centre = centre;
  e.sweep = sweep;
  e.radius = radius;
  const double axial = ToPlane(now_.plane, to).z - ToPlane(now_.plane, now_.position).z;
  // A helix unrolled is the long side of a right triangle: one turn at radius 10 rising 5 mm is
  // hypot(62.83, 5), about 63.03 mm.
  e.length = std::hypot(radius * std::abs(sweep), axial);
  Send(e);
}

void MotionReader::Cycle(const Words& w) {
  // The repeats, L (or K in G17), are a whole number of 0 or more: a line
  // with others changes nothing.
  const char repeat = w.Has('L') ? 'L' : (now_.plane == MotionPlane::kXY ? 'K' : '\0');
  if (repeat != '\0' && w.Has(repeat) && (!w.Whole(repeat) || w[repeat] < 0)) {
    return Note(MotionIssue::kCycleRepeatsNotRead);
  }
  const double scale = now_.inch ? kInch : 1.0;
  const PlaneAxes axes = AxesOf(now_.plane);
  const char depth = kAxisLetter[axes.normal];
  if (w.Has('R')) {
    now_.cycle_r = w['R'] * scale;
    now_.has_r = true;
  }
  // The depth word follows the plane: Z in G17, Y in G18, X in G19.
  if (w.Has(depth)) {
    now_.cycle_z = w[depth] * scale;
    now_.has_z = true;
  }
  if (w.Has('Q')) now_.cycle_q = std::abs(w['Q']) * scale;
  if (w.Has('P')) now_.cycle_p = w['P'] / 1000;
  // Such a line just updates the stored data for the holes to come.
  if (!w.Any(kXyz)) return;
  if (!now_.has_r) return Note(MotionIssue::kCycleNoR);
  if (!now_.has_z) return Note(MotionIssue::kCycleNoZ);
  double repeats = 1;
  if (w.Has('L'))
    repeats = w['L'];
  else if (w.Has('K') && now_.plane == MotionPlane::kXY)
    repeats = w['K'];
  if (repeats < 1) return;  // L0: the cycle's data only
  // Bounds the loop below, whatever count the line gives.
  if (repeats > 1e6) repeats = 1e6;
  if (!now_.cycle_on) {
    now_.cycle_on = true;
    // Taken once, at the first hole. Later holes may start from the R level under G99, and must
    // not move the level that G98 returns to.
    now_.cycle_initial = Axis(now_.position, axes.normal);
  }
  const double off_w = Axis(now_.offset92, axes.normal) + Axis(now_.offset52, axes.normal);
  // Under G91 the levels build on each other: from an initial level of 50, R-45 gives 5 and Z-20
  // then gives -15.
  const double r_level =
      now_.incremental ? now_.cycle_initial + now_.cycle_r : now_.cycle_r + off_w;
  const double z_level = now_.incremental ? r_level + now_.cycle_z : now_.cycle_z + off_w;
  const int mode = now_.motion;
  const double clear =
      mode == 870 ? now_.cycle_initial
                  : (now_.retract_initial ? std::max(now_.cycle_initial, r_level) : r_level);
  const auto along = [&](MoveKind kind, double level) {
    // Leaves out moves of no length, which lets the steps below call this without checking the
    // level.
    if (Axis(now_.position, axes.normal) == level) return;
    MotionPoint to = now_.position;
    Axis(to, axes.normal) = level;
    Emit(kind, kMoveCycle, to);
  };
  const auto dwell = [&] {
    if (now_.cycle_p > 0 && (mode == 820 || mode == 840 || mode == 880 || mode == 890)) {
      sink_.Dwell(now_.number, now_.cycle_p);
    }
  };
  for (long n = 0; n < static_cast<long>(repeats); ++n) {
    // Over the hole, at the level reached (first up to R if below it).
    MotionPoint over = now_.position;
    // Starts from the position after the previous hole, so "G91 X10 L3" from x 0 drills at 10, 20
    // and 30. Under G90 the repeats stay at the same place.
    for (const int a : {axes.first, axes.second}) {
      const char c = kAxisLetter[a];
      if (!w.Has(c)) continue;
      const double v = w[c] * scale;
      Axis(over, a) = now_.incremental ? Axis(now_.position, a) + v
                                       : v + Axis(now_.offset92, a) + Axis(now_.offset52, a);
    }
    // Must come before the move across, so that the tool does not travel sideways below R. The
    // height of the target is read afterwards, to keep that move level.
    if (mode != 870 && Axis(now_.position, axes.normal) < r_level) along(MoveKind::kRapid, r_level);
    Axis(over, axes.normal) = Axis(now_.position, axes.normal);
    if (!(over == now_.position)) Emit(MoveKind::kRapid, kMoveCycle, over);
    along(MoveKind::kRapid, r_level);
    switch (mode) {
      case 830:
        // With no Q, or with one so small that it would take 10,000 pecks or more, the hole is fed
        // in one go.
        if (now_.cycle_q > 0 && (r_level - z_level) / now_.cycle_q < 10000) {
          // Pecks of Q, each back up to R and down again to the depth reached.
          double reached = r_level;
          // The last stretch is left to the feed after the loop: from R2 to Z-10 with Q5, the
          // pecks reach -3 and -8, and that feed goes on to -10.
          while (reached - now_.cycle_q > z_level) {
            along(MoveKind::kFeed, reached - now_.cycle_q);
            reached -= now_.cycle_q;
            along(MoveKind::kRapid, r_level);
            along(MoveKind::kRapid, reached);
          }
        }
        along(MoveKind::kFeed, z_level);
        along(MoveKind::kRapid, clear);
        break;
      case 840:
      case 850:
      case 890:
        along(MoveKind::kFeed, z_level);
        // Does nothing for G85, which shares this branch but is not in the dwell's list of modes.
        dwell();
        along(MoveKind::kFeed, r_level);
        along(MoveKind::kRapid, clear);
        break;
      default:  // G73 G81 G82 G86 G87 G88
        along(MoveKind::kFeed, z_level);
        dwell();
        along(MoveKind::kRapid, clear);
        break;
    }
  }
}

}  // namespace kvt7
