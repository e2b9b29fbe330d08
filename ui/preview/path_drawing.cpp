/*
 * Draws a tool path into an image, first the moves and then a dot for each stop, and finds the
 * move under a point. Begin sets up the image and the cursor; after it, Step does a bounded amount
 * of work per call, or DrawMovesOnThreads does the moves at once and leaves the stops to Step.
 * Both go through DrawMoves, whose whole resume state is in a Cursor. Drawing, highlighting and
 * hit testing cut arcs into the same chords, so what is picked agrees with what is seen.
 */
#include "ui/preview/path_drawing.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <thread>

namespace kvt7::ui {

namespace {

constexpr int kDepthColours = 32;
const double kCos30 = std::cos(std::numbers::pi / 6);

// The chords an arc is drawn with: about one per 3 pixels of its length.
int ChordsOf(const MotionArc& arc, const MotionPoint& start, double scale) {
  const MotionPoint s = ToPlane(arc.plane, start);
  const MotionPoint c = ToPlane(arc.plane, {arc.cx, arc.cy, arc.cz});
  // Radius times sweep in radians is the arc's length. A radius of 10 swept by a quarter turn at
  // scale 6 is about 94 pixels, which gives 31 chords.
  const double pixels = std::hypot(s.x - c.x, s.y - c.y) * std::abs(arc.sweep) * scale;
  return std::clamp(static_cast<int>(pixels / 3), 2, 256);
}

// The arc of move `i`, found from `next_arc` on (the table is in move order).
const MotionArc* ArcFrom(const MotionMoves& m, std::size_t i, std::size_t& next_arc) {
  while (next_arc < m.arcs.size() && m.arcs[next_arc].move < i) ++next_arc;
  // The index only moves forward, so one caller must ask for moves in rising order. Starting at 0
  // for a later move is fine: the loop skips the earlier arcs.
  return next_arc < m.arcs.size() && m.arcs[next_arc].move == i ? &m.arcs[next_arc] : nullptr;
}

// The point at `t` along an arc from `start` to `end`.
MotionPoint OnArc(const MotionArc& arc, const MotionPoint& start, const MotionPoint& end,
                  double t) {
  const MotionPoint s = ToPlane(arc.plane, start);
  const MotionPoint c = ToPlane(arc.plane, {arc.cx, arc.cy, arc.cz});
  // The height across the arc's plane changes evenly with t, which makes a helix when start and
  // end differ in it.
  const double w = s.z + (ToPlane(arc.plane, end).z - s.z) * t;
  const double r = std::hypot(s.x - c.x, s.y - c.y);
  // Radius and first angle come from the start point, and the end point gives only the height.
  // From (10, 0) around the origin with a sweep of pi/2, t = 0.5 gives about (7.07, 7.07).
  const double angle = std::atan2(s.y - c.y, s.x - c.x) + static_cast<double>(arc.sweep) * t;
  return FromPlane(arc.plane, {c.x + r * std::cos(angle), c.y + r * std::sin(angle), w});
}

MotionPoint EndOf(const MotionMove& m) { return {m.x, m.y, m.z}; }

const std::array<QColor, kDepthColours>& DepthColours() {
  // Built once at first use. The language makes this initialisation thread-safe, which matters
  // because the drawing threads may arrive here together.
  static const std::array<QColor, kDepthColours> colours = [] {
    std::array<QColor, kDepthColours> c;
    for (int i = 0; i < kDepthColours; ++i) {
      // From a deep blue through green to orange.
      const float t = static_cast<float>(i) / (kDepthColours - 1);
      c[static_cast<std::size_t>(i)] = QColor::fromHsvF(0.66f - 0.58f * t, 0.9f, 0.55f + 0.4f * t);
    }
    return c;
  }();
  return colours;
}

int DepthIndex(double z, double z_min, double z_max) {
  // A path of a single depth has no range to divide by, so it takes the last colour.
  if (!(z_max > z_min)) return kDepthColours - 1;
  const double t = (z - z_min) / (z_max - z_min);
  // The top of the range gives t = 1 and index 32, which the clamp brings back to 31. A z of -5
  // between -10 and 0 gives 16.
  return std::clamp(static_cast<int>(t * kDepthColours), 0, kDepthColours - 1);
}

// A line of one pixel into the image's bits, clipped to the image: solid, or
// dashed (5 pixels on, 3 off) for rapids. QPainter's cost per call would be
// several times that of the pixels of a short move.
void Line(QImage& image, QPointF a, QPointF b, QRgb colour, bool dashed) {
  const double w = image.width() - 1, h = image.height() - 1;
  double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
  // Liang-Barsky clipping to [0, w] x [0, h].
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  // One entry for each of the left, right, top and bottom edges: p is the direction against that
  // edge and q the distance of the start inside it.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0, w - x0, y0, h - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      // The line runs parallel to this edge; it is either outside for its whole length or not
      // limited by this edge at all.
      if (q[i] < 0) return;
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p means the line enters across this edge, which raises t0; a positive one means
    // it leaves, which lowers t1. Once they cross, no part lies inside.
    if (p[i] < 0) {
      if (r > t1) return;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return;
      t1 = std::min(t1, r);
    }
  }
  const int ax = static_cast<int>(std::lround(x0 + t0 * dx));
  const int ay = static_cast<int>(std::lround(y0 + t0 * dy));
  const int bx = static_cast<int>(std::lround(x0 + t1 * dx));
  const int by = static_cast<int>(std::lround(y0 + t1 * dy));
  // The pixels are written as 32-bit values with no bounds test of their own, so the image must
  // have a 32-bit format and the ends must have been clipped above.
  auto* bits = reinterpret_cast<QRgb*>(image.bits());
  const auto stride = static_cast<std::ptrdiff_t>(image.bytesPerLine() / 4);
  const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
  const int ex = std::abs(bx - ax), ey = -std::abs(by - ay);
  // Bresenham's error term for all directions. From (0, 0) to (4, 2) it starts at 2 and visits (0,
  // 0), (1, 1), (2, 1), (3, 2) and (4, 2).
  int err = ex + ey, x = ax, y = ay;
  for (int step = 0;; ++step) {
    // The dash count starts anew with each call, at the clipped start, so a rapid of up to 5
    // pixels looks solid.
    if (!dashed || step % 8 < 5) bits[y * stride + x] = colour;
    if (x == bx && y == by) break;
    const int e2 = 2 * err;
    if (e2 >= ey) {
      err += ey;
      x += sx;
    }
    if (e2 <= ex) {
      err += ex;
      y += sy;
    }
  }
}

// The squared distance from p to the nearest point of the segment, which spares a root per
// segment. A segment of no length counts as the point a.
double SegmentDistance2(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double len2 = QPointF::dotProduct(d, d);
  double t = len2 > 0 ? QPointF::dotProduct(p - a, d) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF q = a + t * d - p;
  return QPointF::dotProduct(q, q);
}

}  // namespace

QPointF PreviewTransform::Plane(PreviewView view, const MotionPoint& p) {
  switch (view) {
    case PreviewView::kTop:
      return {p.x, p.y};
    case PreviewView::kFront:
      return {p.x, p.z};
    case PreviewView::kSide:
      return {p.y, p.z};
    case PreviewView::kIso:
      // The isometric view: 10 along X goes to (8.66, 5), 10 along Y to (-8.66, 5), and Z straight
      // up.
      return {(p.x - p.y) * kCos30, (p.x + p.y) * 0.5 + p.z};
  }
  return {p.x, p.y};
}

PreviewTransform PreviewTransform::Zoomed(double factor, QPointF at) const {
  PreviewTransform t = *this;
  t.scale = scale * factor;
  // Keeps the point under `at` where it is by scaling its distance to the origin. With at.x 100,
  // ox 40 and factor 2, the new ox is -20.
  t.ox = at.x() - (at.x() - ox) * factor;
  t.oy = at.y() - (at.y() - oy) * factor;
  return t;
}

PreviewTransform PreviewTransform::Panned(QPointF by) const {
  PreviewTransform t = *this;
  t.ox += by.x();
  t.oy += by.y();
  return t;
}

PreviewTransform FitTransform(const PreviewPath& path, PreviewView view, QSize size, int margin) {
  PreviewTransform t;
  t.view = view;
  const PreviewPath::Box box = path.box.value_or(PreviewPath::Box{});
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  // The bits of `corner` choose min or max for each axis. All eight are needed because in the
  // isometric view the extremes mix the axes.
  for (int corner = 0; corner < 8; ++corner) {
    const MotionPoint p{(corner & 1) != 0 ? box.max.x : box.min.x,
                        (corner & 2) != 0 ? box.max.y : box.min.y,
                        (corner & 4) != 0 ? box.max.z : box.min.z};
    const QPointF q = PreviewTransform::Plane(view, p);
    u0 = std::min(u0, q.x());
    u1 = std::max(u1, q.x());
    v0 = std::min(v0, q.y());
    v1 = std::max(v1, q.y());
  }
  // At least one pixel, so that a margin wider than the window can't make the scale zero or
  // negative.
  const double w = std::max(1, size.width() - 2 * margin);
  const double h = std::max(1, size.height() - 2 * margin);
  const double du = u1 - u0, dv = v1 - v0;
  if (du <= 1e-9 && dv <= 1e-9) {
    t.scale = 1;
  } else {
    // The tighter direction decides, and a flat one is left out. An extent of 100 by 50 in 760 by
    // 560 pixels gives min(7.6, 11.2) = 7.6.
    t.scale = std::min(du > 1e-9 ? w / du : 1e300, dv > 1e-9 ? h / dv : 1e300);
  }
  // Puts the middle of the extent in the middle of the image. The vertical term has the opposite
  // sign because image rows count downwards.
  t.ox = size.width() / 2.0 - (u0 + u1) / 2 * t.scale;
  t.oy = size.height() / 2.0 + (v0 + v1) / 2 * t.scale;
  return t;
}

QColor DepthColour(double z, double z_min, double z_max) {
  return DepthColours()[static_cast<std::size_t>(DepthIndex(z, z_min, z_max))];
}

void PathDrawing::Begin(const PreviewPath* path, const PreviewTransform& transform, QSize size) {
  // Only the pointer is kept, so the path must stay alive and unchanged until the drawing is
  // finished or begun again.
  path_ = path;
  transform_ = transform;
  // An empty size becomes one pixel, because a QImage without pixels can't be painted on.
  image_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(kBackgroundColour);
  phase_ = Phase::kMoves;
  next_ = 0;
  next_in_run_ = 0;
  stops_done_ = 0;
  cursor_ = Cursor{};
  cursor_.last = transform_.Map(path == nullptr ? MotionPoint{} : path->moves.start);
  progress_.store(0, std::memory_order_relaxed);
  dotted_.clear();
}

// Draws moves from the cursor on until `end` or until `budget` moves are used up, and returns how
// many it passed, skipped ones included. It changes only the image and cursor it is given, so
// threads can run it side by side, each with its own.
std::size_t PathDrawing::DrawMoves(const PreviewPath& path, const PreviewTransform& transform,
                                   QImage& image, Cursor& c, std::size_t end, std::size_t budget) {
  const MotionMoves& m = path.moves;
  const double z_min = path.box.has_value() ? path.box->min.z : 0;
  const double z_max = path.box.has_value() ? path.box->max.z : 0;
  QRgb rgb = kRapidColour.rgb();
  // The colour is rebuilt from the cursor, so a call that resumes in the middle of a run of one
  // colour goes on with it.
  if (c.colour >= 0) rgb = DepthColours()[static_cast<std::size_t>(c.colour)].rgb();
  std::size_t done = 0;
  for (; c.next < end && done < budget; ++c.next, ++done) {
    const MotionMove& move = m.moves[c.next];
    // A rapid has index -1; another move takes the colour of the depth it ends at.
    const int colour = move.kind() == MoveKind::kRapid ? -1 : DepthIndex(move.z, z_min, z_max);
    if (colour != c.colour) {
      rgb =
          colour < 0 ? kRapidColour.rgb() : DepthColours()[static_cast<std::size_t>(colour)].rgb();
      c.colour = colour;
      // A new colour starts at the move's own start.
      c.last = transform.Map(m.StartOf(c.next));
    }
    // An arc move with no entry in the table falls through and is drawn as a straight line to its
    // end.
    const MotionArc* arc = IsArc(move.kind()) ? ArcFrom(m, c.next, c.next_arc) : nullptr;
    if (arc != nullptr) {
      const MotionPoint start = m.StartOf(c.next);
      const MotionPoint stop = EndOf(move);
      const int chords = ChordsOf(*arc, start, transform.scale);
      for (int i = 1; i <= chords; ++i) {
        const QPointF p = transform.Map(OnArc(*arc, start, stop, double(i) / chords));
        Line(image, c.last, p, rgb, false);
        c.last = p;
      }
      continue;
    }
    const QPointF e = transform.Map(EndOf(move));
    // A move that ends on the pixel where the last one drawn ended adds
    // nothing that can be seen.
    if (std::abs(e.x() - c.last.x()) < 0.75 && std::abs(e.y() - c.last.y()) < 0.75) continue;
    Line(image, c.last, e, rgb, colour < 0);
    c.last = e;
  }
  return done;
}

void PathDrawing::EndMoves() {
  phase_ = Phase::kStops;
  next_ = 0;
  // One byte per pixel, used by Step to mark where a stop's dot already stands.
  dotted_.assign(
      static_cast<std::size_t>(image_.width()) * static_cast<std::size_t>(image_.height()), 0);
}

// Returns false when cancelled and true when the moves are drawn or there are none left to draw.
// Stops are not drawn here.
bool PathDrawing::DrawMovesOnThreads(int threads, const std::atomic<bool>& cancel) {
  if (Done() || phase_ != Phase::kMoves) return true;
  const std::size_t moves = path_->moves.moves.size();
  constexpr std::size_t kPiece = 4096;
  if (threads <= 1 || moves - cursor_.next < kParallelMoves) {
    while (cursor_.next < moves) {
      // A cancel here keeps the cursor and what is drawn, so a later call goes on from the same
      // move.
      if (cancel.load(std::memory_order_relaxed)) return false;
      DrawMoves(*path_, transform_, image_, cursor_, moves, kPiece);
      progress_.store(cursor_.next, std::memory_order_relaxed);
    }
    EndMoves();
    return true;
  }
  // Each thread draws a run of the moves into a layer of its own, clear
  // where it draws nothing; the layers laid on the image in the moves' order
  // give what one thread would have drawn (the last move on a pixel wins).
  const auto n = static_cast<std::size_t>(threads);
  const std::size_t from = cursor_.next;
  std::vector<QImage> layers(n);
  std::vector<std::thread> workers;
  std::atomic<std::size_t> drawn{from};
  for (std::size_t k = 0; k < n; ++k) {
    // Each run ends where the next begins, so no move is lost or drawn twice: 10 moves on 3
    // threads give 0-3, 3-6 and 6-10, the ends excluded.
    const std::size_t first = from + (moves - from) * k / n;
    const std::size_t last = from + (moves - from) * (k + 1) / n;
    layers[k] = QImage(image_.size(), QImage::Format_ARGB32);
    layers[k].fill(Qt::transparent);
    // The loop's own variables are captured by value because they change or end while the thread
    // runs. `layers` has its full size already, so the references to it stay valid.
    workers.emplace_back([&, k, first, last] {
      Cursor c;
      c.next = first;
      c.next_arc = 0;
      c.last = transform_.Map(path_->moves.StartOf(first));
      while (c.next < last && !cancel.load(std::memory_order_relaxed)) {
        const std::size_t done = DrawMoves(*path_, transform_, layers[k], c, last, kPiece);
        // fetch_add returns the total before the addition, so `done` is added once more to get the
        // new one.
        progress_.store(drawn.fetch_add(done, std::memory_order_relaxed) + done,
                        std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  // Tested after the join, since no thread may still be using the layers when they are freed. The
  // image and cursor_ are untouched so far, so a later call draws these moves again.
  if (cancel.load(std::memory_order_relaxed)) return false;
  const int w = image_.width();
  for (int y = 0; y < image_.height(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (const QImage& layer : layers) {
      const auto* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        // The path's colours are opaque, so an alpha of zero marks a pixel this layer never drew.
        if (qAlpha(in[x]) != 0) out[x] = in[x];
      }
    }
  }
  cursor_.next = moves;
  EndMoves();
  return true;
}

bool PathDrawing::Step(std::size_t budget) {
  if (Done()) return true;
  std::size_t done = 0;
  if (phase_ == Phase::kMoves) {
    // Moves and stops share one budget: if the moves end with some of it left, the stops begin in
    // the same call.
    done = DrawMoves(*path_, transform_, image_, cursor_, path_->moves.moves.size(), budget);
    progress_.store(cursor_.next, std::memory_order_relaxed);
    if (cursor_.next == path_->moves.moves.size()) EndMoves();
  }
  if (phase_ == Phase::kStops) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kStopColour);
    while (next_ < path_->stops.size() && done < budget) {
      const PreviewPath::StopRun& run = path_->stops[next_];
      // A run stands for consecutive move counts: first 5 and length 3 give 5, 6 and 7.
      const std::uint32_t count = run.first + next_in_run_;
      // The position advances before any `continue` below, so a skipped stop still counts as done.
      // A run must have a length of at least 1 for this test to end it.
      if (++next_in_run_ == run.length) {
        next_in_run_ = 0;
        ++next_;
      }
      ++done;
      ++stops_done_;
      const QPointF p = transform_.Map(path_->After(count));
      const int x = static_cast<int>(std::floor(p.x())), y = static_cast<int>(std::floor(p.y()));
      // A dot has a radius of 2.5, so one centred up to 3 pixels outside is still drawn because
      // its rim may show.
      if (x < -3 || y < -3 || x > image_.width() + 3 || y > image_.height() + 3) continue;
      if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height()) {
        std::uint8_t& dot =
            dotted_[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width()) +
                    static_cast<std::size_t>(x)];
        // Stops that fall on the same pixel, such as repeated ones at one place, are painted once.
        if (dot != 0) continue;
        dot = 1;
      }
      painter.drawEllipse(p, 2.5, 2.5);
    }
    // Also true at once for a path without stops, which is then finished in this call.
    if (next_ == path_->stops.size()) {
      phase_ = Phase::kDone;
      dotted_ = {};
    }
  }
  return Done();
}

double PathDrawing::Fraction() const {
  if (Done()) return 1;
  const auto moves = static_cast<double>(path_->moves.moves.size());
  double stops = 0;
  for (const PreviewPath::StopRun& run : path_->stops) stops += run.length;
  // At least 1, so that an empty path doesn't divide by zero. With 900 moves and 100 stops, 450
  // moves drawn give 0.45, and 50 stops drawn give 0.95.
  const double all = std::max(1.0, moves + stops);
  const auto next = static_cast<double>(progress_.load(std::memory_order_relaxed));
  return phase_ == Phase::kMoves ? next / all : (moves + static_cast<double>(stops_done_)) / all;
}

void DrawHighlight(QPainter& painter, const PreviewPath& path, const PreviewTransform& transform,
                   std::int64_t line) {
  if (line <= 0) return;
  const MotionMoves& m = path.moves;
  const auto [first, last] = path.MovesOf(line);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(kHighlightColour, 3);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  for (std::size_t i = first; i < last; ++i) {
    const MotionMove& move = m.moves[i];
    const MotionPoint start = m.StartOf(i);
    // Looked up by move number, because the line's moves may start anywhere in the path.
    const MotionArc* arc = IsArc(move.kind()) ? m.ArcOf(i) : nullptr;
    if (arc == nullptr) {
      painter.drawLine(transform.Map(start), transform.Map(EndOf(move)));
      continue;
    }
    const int chords = ChordsOf(*arc, start, transform.scale);
    QPointF a = transform.Map(start);
    for (int k = 1; k <= chords; ++k) {
      const QPointF b = transform.Map(OnArc(*arc, start, EndOf(move), double(k) / chords));
      painter.drawLine(a, b);
      a = b;
    }
  }
  // The tool: a ring where it stands once the line has run.
  const QPointF tool = transform.Map(path.After(last));
  // Drawn even when the line has no moves, so the tool's place shows for such a line too.
  painter.setPen(QPen(Qt::black, 1.5));
  painter.setBrush(QColor(255, 220, 0));
  painter.drawEllipse(tool, 5, 5);
  painter.restore();
}

// Walks all the moves and returns the one nearest to `point`, or nothing when none is within
// `radius` pixels.
std::optional<std::size_t> MoveAt(const PreviewPath& path, const PreviewTransform& transform,
                                  QPointF point, double radius) {
  const MotionMoves& m = path.moves;
  const double r2 = radius * radius;
  double best = r2;
  std::optional<std::size_t> found;
  std::size_t next_arc = 0;
  QPointF a = transform.Map(m.start);
  for (std::size_t i = 0; i < m.moves.size(); ++i) {
    const MotionMove& move = m.moves[i];
    const QPointF b = transform.Map(EndOf(move));
    const MotionArc* arc = IsArc(move.kind()) ? ArcFrom(m, i, next_arc) : nullptr;
    if (arc == nullptr) {
      // Quick refusal: the point is beyond the segment's box.
      if (point.x() < std::min(a.x(), b.x()) - radius ||
          point.x() > std::max(a.x(), b.x()) + radius ||
          point.y() < std::min(a.y(), b.y()) - radius ||
          point.y() > std::max(a.y(), b.y()) + radius) {
        // The start must advance for a refused move too, or the next segment would begin at the
        // wrong point.
        a = b;
        continue;
      }
      const double d = SegmentDistance2(point, a, b);
      // With equal distances the later move wins, which is also the one drawn on top. A distance
      // of exactly `radius` still counts.
      if (d <= best) {
        best = d;
        found = i;
      }
    } else {
      // An arc gets no quick refusal, since it can bulge far outside the box of its two ends.
      const MotionPoint start = m.StartOf(i);
      const int chords = ChordsOf(*arc, start, transform.scale);
      QPointF p = a;
      for (int k = 1; k <= chords; ++k) {
        const QPointF q = transform.Map(OnArc(*arc, start, EndOf(move), double(k) / chords));
        const double d = SegmentDistance2(point, p, q);
        if (d <= best) {
          best = d;
          found = i;
        }
        p = q;
      }
    }
    a = b;
  }
  return found;
}

QImage DrawPath(const PreviewPath& path, const PreviewTransform& transform, QSize size,
                std::int64_t caret_line) {
  PathDrawing drawing;
  drawing.Begin(&path, transform, size);
  // Runs the whole drawing on the calling thread, about a million moves and stops per step, and
  // returns only when it is complete.
  while (!drawing.Step(std::size_t{1} << 20)) {
  }
  QImage image = drawing.image();
  if (caret_line > 0) {
    QPainter painter(&image);
    DrawHighlight(painter, path, transform, caret_line);
  }
  return image;
}

}  // namespace kvt7::ui
