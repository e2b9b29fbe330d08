// The strip at the left of the text box with the line numbers, the caret's
// line in bold, and the marks that the box's gutter marks give
// (decorations.h): a bar at its edge, a bracket beside it, hover help on
// them. A widget of its own beside the viewport (the box keeps a margin of
// its width), so that x positions in the text start at the viewport's left
// edge. The mouse on the gutter acts as on the text to its
// left: a click puts the caret at the start of the line, a drag selects
// lines.
#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/textview/decorations.h"
#include "ui/textview/row_layout.h"

namespace kvt7::ui {

// What the gutter shows; the box fills it in before each paint.
struct GutterRows {
  std::size_t first = 0;         // the row at the top of the viewport
  std::size_t last = 0;          // one past the last row drawn
  std::size_t caret_row = 0;     // drawn in bold
  std::size_t lines = 0;         // rows that are lines (not the one after a final break)
  GutterMarks* marks = nullptr;  // the lines' marks, if any are given
};

class MemoGutter : public QWidget {
 public:
  // `rows` is called on each paint; mouse events go on to `text` (the
  // viewport, a sibling under `parent`) in its coordinates.
  MemoGutter(QWidget* parent, QWidget* text, std::function<GutterRows()> rows);
  // The font and line height of the box; set before the first paint.
  void SetMetrics(const CharMetrics& metrics) { metrics_ = &metrics; }

  // The width for a text of `rows` rows in the metrics' font.
  int WidthFor(std::size_t rows) const;
  // The hover help at a point of the gutter: what the mark beside its line
  // means, or nothing.
  QString TipAt(QPoint at) const;

 protected:
  bool event(QEvent* event) override;
  bool ShowTip(QEvent* event);
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* text_;
  const CharMetrics* metrics_ = nullptr;
  std::function<GutterRows()> rows_;
  std::vector<GutterMark> marks_;  // of the rows being painted
};

}  // namespace kvt7::ui
