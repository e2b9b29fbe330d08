// Draws one row of the text box, in phases from back to front: the
// background (the selection, and the selected break), the runs of text, the
// escaped bytes as small boxes with their hex value, the marks of found
// matches, the text an input method is composing, and the caret. Each phase
// reads the row's laid-out cells and what the row shows of the selection
// state; none lays out or measures the row again. The text phase colours
// characters by the spans the box's row styler gave for the drawn bytes
// (decorations.h); a selected character takes the selection's colour.
#pragma once

#include <QColor>
#include <QPainter>
#include <QString>
#include <cstddef>
#include <utility>
#include <vector>

#include "ui/textview/decorations.h"
#include "ui/textview/row_layout.h"

namespace kvt7::ui {

// One row as it is to be drawn. x values are viewport coordinates.
struct PaintedRow {
  std::size_t start = 0;  // the row's first byte in the text
  double y = 0;           // the row's top
  double left = 0;        // where the row's x = 0 stands
  // The selection in text offsets, and where the row's break is drawn when
  // the selection runs over it (a negative value: it does not).
  std::size_t sel_from = 0;
  std::size_t sel_to = 0;
  double selected_break_x = -1;
  // The composed text stands at the caret and pushes the rest of the row
  // right by its width; the caret stands `caret_x` from the row's start.
  bool caret_here = false;
  bool caret_shown = false;
  std::size_t caret = 0;
  double caret_x = 0;
  const QString* preedit = nullptr;  // null: nothing composed in this row
  int preedit_cursor = 0;
  // Matches of a find that lie on the row, [from, to) in text offsets,
  // ascending; null: none.
  const std::vector<std::pair<std::size_t, std::size_t>>* marks = nullptr;
  // The colour spans of the drawn bytes, ascending, offsets from the row's
  // start; none without a row styler.
  const StyledSpan* spans = nullptr;
  std::size_t span_count = 0;
};

class RowPainter {
 public:
  // The colours and fonts are those of the whole paint.
  RowPainter(QPainter& painter, const CharMetrics& metrics, const QPalette& palette, bool focused);

  void Paint(const PaintedRow& row, const std::vector<Cell>& cells);

 private:
  double XOf(const PaintedRow& row, const Cell& cell) const;
  bool Selected(const PaintedRow& row, const Cell& cell) const;
  void PaintMarks(const PaintedRow& row, const std::vector<Cell>& cells);
  void PaintBackground(const PaintedRow& row, const std::vector<Cell>& cells);
  void PaintText(const PaintedRow& row, const std::vector<Cell>& cells);
  void PaintEscapes(const PaintedRow& row, const std::vector<Cell>& cells);
  void PaintPreedit(const PaintedRow& row);
  void PaintCaret(const PaintedRow& row);

  QPainter& painter_;
  const CharMetrics& metrics_;
  double line_;
  double preedit_width_ = 0;  // of the row being painted
  QColor highlight_;
  QColor highlighted_text_;
  QColor text_;
  QColor escape_box_;
  QColor base_;
  QColor mark_;
};

}  // namespace kvt7::ui
