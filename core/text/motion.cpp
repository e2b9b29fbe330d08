#include "core/text/motion.h"

#include <algorithm>
#include <cmath>

namespace kvt7 {

std::string_view MotionIssueText(MotionIssue issue) {
  switch (issue) {
    case MotionIssue::kUnreadableLine:
      return "the line cannot be read";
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
  return "";
}

void MotionSink::Dwell(std::int64_t, double) {}
void MotionSink::Tool(std::int64_t, std::int64_t) {}
void MotionSink::Feed(std::int64_t, double) {}
void MotionSink::Spindle(std::int64_t, double) {}
void MotionSink::Note(const MotionNote&) {}
void MotionSink::LineEnd(std::int64_t, const GcodeLine&, const GcodeLineState&) {}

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
  if (i == 0 || i > moves.size()) return start;
  const MotionMove& m = moves[i - 1];
  return {m.x, m.y, m.z};
}

const MotionArc* MotionMoves::ArcOf(std::size_t i) const {
  const auto it = std::lower_bound(arcs.begin(), arcs.end(), i,
                                   [](const MotionArc& a, std::size_t v) { return a.move < v; });
  return it != arcs.end() && it->move == i ? &*it : nullptr;
}

std::size_t MotionMoves::FirstMoveOf(std::int64_t line) const {
  const auto it = std::lower_bound(
      moves.begin(), moves.end(), line,
      [](const MotionMove& m, std::int64_t v) { return static_cast<std::int64_t>(m.line) < v; });
  return static_cast<std::size_t>(it - moves.begin());
}

MotionPoint PointOn(const MotionMoves& moves, std::size_t i, double t) {
  const MotionPoint a = moves.StartOf(i);
  const MotionMove& m = moves.moves[i];
  const MotionPoint b{m.x, m.y, m.z};
  const MotionArc* arc = IsArc(m.kind) ? moves.ArcOf(i) : nullptr;
  if (arc == nullptr) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  const MotionPoint s = ToPlane(arc->plane, a);
  const MotionPoint c = ToPlane(arc->plane, {arc->cx, arc->cy, arc->cz});
  const double w = s.z + (ToPlane(arc->plane, b).z - s.z) * t;
  const double r = std::hypot(s.x - c.x, s.y - c.y);
  const double angle = std::atan2(s.y - c.y, s.x - c.x) + static_cast<double>(arc->sweep) * t;
  return FromPlane(arc->plane, {c.x + r * std::cos(angle), c.y + r * std::sin(angle), w});
}

void MotionStore::Move(const MotionEvent& e) {
  MotionMove m;
  m.x = static_cast<float>(e.to.x);
  m.y = static_cast<float>(e.to.y);
  m.z = static_cast<float>(e.to.z);
  m.line = e.line > 0xFFFFFFFFLL ? 0xFFFFFFFFU : static_cast<std::uint32_t>(e.line);
  m.kind = e.kind;
  m.flags = e.flags;
  if (IsArc(e.kind)) {
    MotionArc a;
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

MotionReader::MotionReader(MotionSink& sink) : sink_(sink) {}

void MotionReader::End() {
  const GcodeLine& line = reader_.End();
  line_ = line;
  state_ = program_.Next(line);
  ++number_;
  Apply(line);
  sink_.LineEnd(number_, line, state_);
}

void MotionReader::Apply(const GcodeLine&) {}

}  // namespace kvt7
