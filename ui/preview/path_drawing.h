// How the preview draws a path: the four views, the transform from mm to the
// view's pixels, the drawing of all moves into an image in slices (with the
// moves that fall on the pixel already drawn left out, so that millions of
// moves cost what the pixels they cover cost), the caret's line on top, and
// the move nearest a point.
//
// Rapids are dashed and light; feed moves and arcs solid, coloured by depth
// (the deepest blue, the highest orange); the stops are blue dots.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ui/preview/preview_path.h"

class QPainter;

namespace kvt7::ui {

enum class PreviewView : std::uint8_t {
  kTop,    // XY, seen from above
  kFront,  // XZ
  kSide,   // YZ
  kIso,    // isometric, seen from the front left above: X up to the right, Y up to the left, Z up
};

// From mm to pixels: the view's plane, then scale and offset (pixels; y of
// the view upward, of the screen downward).
struct PreviewTransform {
  PreviewView view = PreviewView::kTop;
  double scale = 1;  // pixels per mm
  double ox = 0;
  double oy = 0;

  // The point in the view's plane, mm, y upward.
  static QPointF Plane(PreviewView view, const MotionPoint& p);
  QPointF Map(const MotionPoint& p) const {
    const QPointF q = Plane(view, p);
    return {q.x() * scale + ox, -q.y() * scale + oy};
  }
  // The transform after zooming by `factor` about the pixel `at`, and after
  // panning by `by` pixels.
  PreviewTransform Zoomed(double factor, QPointF at) const;
  PreviewTransform Panned(QPointF by) const;

  bool operator==(const PreviewTransform&) const = default;
};

// The transform that shows the whole path in `size` with `margin` pixels
// around it.
PreviewTransform FitTransform(const PreviewPath& path, PreviewView view, QSize size,
                              int margin = 16);

// The colours.
QColor DepthColour(double z, double z_min, double z_max);
inline const QColor kRapidColour{150, 150, 150};
inline const QColor kStopColour{30, 100, 230};
inline const QColor kHighlightColour{230, 0, 160};
inline const QColor kBackgroundColour{255, 255, 255};

// A drawing of a whole path into an image, made in slices.
class PathDrawing {
 public:
  // Starts again: a blank image of `size` device pixels for `path` (which
  // must stay until the drawing is done) seen through `transform`.
  void Begin(const PreviewPath* path, const PreviewTransform& transform, QSize size);
  // Draws about `budget` moves or stops; true once all are drawn.
  bool Step(std::size_t budget);
  // Draws all moves that are left at once on up to `threads` threads (one
  // for fewer than kParallelMoves), each a run of them; the stops are left
  // to Step. False, the drawing unfinished, when `cancel` is set meanwhile.
  // It may run on a thread of its own; nothing else of the drawing may be
  // used meanwhile but Fraction.
  static constexpr std::size_t kParallelMoves = 200000;
  bool DrawMovesOnThreads(int threads, const std::atomic<bool>& cancel);
  bool Done() const { return path_ == nullptr || phase_ == Phase::kDone; }
  double Fraction() const;
  const QImage& image() const { return image_; }
  const PreviewTransform& transform() const { return transform_; }

 private:
  enum class Phase : std::uint8_t { kMoves, kStops, kDone };
  // Where drawing the moves got: the next move, the arc table's entry at or
  // after it, and the pixel last drawn to with the colour in use, to leave
  // out what adds nothing.
  struct Cursor {
    std::size_t next = 0;
    std::size_t next_arc = 0;
    QPointF last;
    int colour = -2;
  };
  static std::size_t DrawMoves(const PreviewPath& path, const PreviewTransform& transform,
                               QImage& image, Cursor& cursor, std::size_t end, std::size_t budget);
  void EndMoves();
  const PreviewPath* path_ = nullptr;
  PreviewTransform transform_;
  QImage image_;
  Phase phase_ = Phase::kDone;
  Cursor cursor_;
  std::atomic<std::size_t> progress_{0};  // moves drawn
  std::size_t next_ = 0;                  // the next run of stops
  std::uint32_t next_in_run_ = 0;
  std::size_t stops_done_ = 0;
  std::vector<std::uint8_t> dotted_;  // the pixels that hold a stop's dot
};

// Draws the moves of `line` (from 1) thick on top, and the tool where it
// stands once the line has run.
void DrawHighlight(QPainter& painter, const PreviewPath& path, const PreviewTransform& transform,
                   std::int64_t line);

// The move nearest `point` within `radius` pixels, if any.
std::optional<std::size_t> MoveAt(const PreviewPath& path, const PreviewTransform& transform,
                                  QPointF point, double radius);

// The whole path drawn at once, as the preview shows it (tests).
QImage DrawPath(const PreviewPath& path, const PreviewTransform& transform, QSize size,
                std::int64_t caret_line = 0);

}  // namespace kvt7::ui
