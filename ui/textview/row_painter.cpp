/*
 * Turns a row's laid-out cells into QPainter calls. The constructor fixes the colours once, and
 * Paint then runs the phases for each row, every later phase drawing over the earlier ones. The
 * phases share the painter, whose font and pen they change, and the composed text's width, which
 * Paint sets before any of them asks XOf for a position. Cells and marks must come in ascending
 * order, because the phases walk them side by side in one pass.
 */
#include "ui/textview/row_painter.h"

#include <QFontMetricsF>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace kvt7::ui {

// The painter and the metrics are held by reference and must outlive this object.
RowPainter::RowPainter(QPainter& painter, const CharMetrics& metrics, const QPalette& palette,
                       bool focused)
    : painter_(painter), metrics_(metrics), line_(metrics.line_height()) {
  // Only the selection's two colours depend on `focused`; the others come from the palette's
  // current group.
  const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
  highlight_ = palette.color(group, QPalette::Highlight);
  highlighted_text_ = palette.color(group, QPalette::HighlightedText);
  text_ = palette.color(QPalette::Text);
  escape_box_ = palette.color(QPalette::PlaceholderText);
  base_ = palette.color(QPalette::Base);
  // A light amber under the found text: it shows on a light base and, being
  // half transparent, on a dark one, and the text keeps its own colour.
  mark_ = QColor(255, 200, 0, 110);
}

void RowPainter::Paint(const PaintedRow& row, const std::vector<Cell>& cells) {
  // Set for each row, to 0 without composed text, so that no width is left over from the row
  // before.
  preedit_width_ =
      row.preedit != nullptr ? QFontMetricsF(metrics_.font()).horizontalAdvance(*row.preedit) : 0;
  // Found matches go first, so the selection's fill and the escape boxes lie over them.
  PaintMarks(row, cells);
  PaintBackground(row, cells);
  PaintText(row, cells);
  PaintEscapes(row, cells);
  PaintPreedit(row);
  PaintCaret(row);
}

// With the row starting at 100 and the caret at 105, the cell at offset 5 is shifted and the one
// at offset 4 is not.
double RowPainter::XOf(const PaintedRow& row, const Cell& cell) const {
  const bool pushed = row.preedit != nullptr && row.start + cell.offset >= row.caret;
  return row.left + cell.x + (pushed ? preedit_width_ : 0);
}

bool RowPainter::Selected(const PaintedRow& row, const Cell& cell) const {
  const std::size_t at = row.start + cell.offset;
  return at >= row.sel_from && at < row.sel_to;
}

void RowPainter::PaintMarks(const PaintedRow& row, const std::vector<Cell>& cells) {
  if (row.marks == nullptr) return;
  auto mark = row.marks->begin();
  const auto end = row.marks->end();
  for (const Cell& cell : cells) {
    const std::size_t at = row.start + cell.offset;
    while (mark != end && mark->second <= at) ++mark;
    // Later cells have larger offsets, so none of them can reach a mark either.
    if (mark == end) break;
    if (at >= mark->first) {
      // At least 1 wide, so that a character without an advance still shows.
      painter_.fillRect(QRectF(XOf(row, cell), row.y, std::max(cell.width, 1.0), line_), mark_);
    }
  }
}

void RowPainter::PaintBackground(const PaintedRow& row, const std::vector<Cell>& cells) {
  // An empty selection also leaves out the break below, whatever selected_break_x holds.
  if (row.sel_from >= row.sel_to) return;
  for (const Cell& cell : cells) {
    if (Selected(row, cell)) {
      painter_.fillRect(QRectF(XOf(row, cell), row.y, std::max(cell.width, 1.0), line_),
                        highlight_);
    }
  }
  // Already a viewport coordinate: neither row.left nor the composed text's width is added.
  if (row.selected_break_x >= 0) {
    painter_.fillRect(QRectF(row.selected_break_x, row.y, line_ / 2, line_), highlight_);
  }
}

void RowPainter::PaintText(const PaintedRow& row, const std::vector<Cell>& cells) {
  // Runs of characters that share a colour are drawn as one string; a tab or
  // an escape ends a run.
  painter_.setFont(metrics_.font());
  const double baseline = row.y + metrics_.ascent();
  QString run;
  double run_x = 0;
  QColor run_colour;
  auto flush = [&] {
    if (run.isEmpty()) return;
    painter_.setPen(run_colour);
    painter_.drawText(QPointF(run_x, baseline), run);
    run.clear();
  };
  // Without a styler both pointers are null and equal, so no span is ever read.
  const StyledSpan* span = row.spans;
  const StyledSpan* spans_end = row.spans + row.span_count;
  for (const Cell& cell : cells) {
    if (cell.kind != CellKind::kText) {
      flush();
      continue;
    }
    while (span != spans_end && span->start + span->length <= cell.offset) ++span;
    // Span offsets count from the row's start, unlike the selection's. A span with start 3 and
    // length 4 colours offsets 3 to 6 and is passed at 7.
    const bool in_span = span != spans_end && span->start <= cell.offset;
    const QColor& colour = Selected(row, cell) ? highlighted_text_ : in_span ? span->colour : text_;
    if (!run.isEmpty() && colour != run_colour) flush();
    if (run.isEmpty()) {
      run_x = XOf(row, cell);
      run_colour = colour;
    }
    const char32_t code = cell.code;
    // A character above 0xFFFF adds two UTF-16 units, so the run's length is not its number of
    // cells.
    run += QString::fromUcs4(&code, 1);
  }
  flush();
}

void RowPainter::PaintEscapes(const PaintedRow& row, const std::vector<Cell>& cells) {
  // A dark box with the byte's hex value in the text's background colour, so
  // that every such byte can be told from the others.
  bool any = false;
  for (const Cell& cell : cells) {
    if (cell.kind != CellKind::kEscaped) continue;
    any = true;
    const bool selected = Selected(row, cell);
    // One unit is left free on each side: a cell 20 wide in a line of 16 gets a box of 18 by 14.
    const QRectF box(XOf(row, cell) + 1, row.y + 1, cell.width - 2, line_ - 2);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(selected ? highlighted_text_ : escape_box_);
    painter_.drawRoundedRect(box, 2, 2);
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(selected ? highlight_ : base_);
    painter_.setFont(metrics_.escape_font());
    // Two hex digits, padded with a zero: the byte 10 shows as 0A.
    painter_.drawText(
        box, Qt::AlignCenter,
        QStringLiteral("%1").arg(static_cast<uint>(cell.code), 2, 16, QLatin1Char('0')).toUpper());
  }
  if (any) painter_.setFont(metrics_.font());
}

void RowPainter::PaintPreedit(const PaintedRow& row) {
  if (row.preedit == nullptr) return;
  const double x = row.left + row.caret_x;
  QFont underlined = metrics_.font();
  underlined.setUnderline(true);
  painter_.setFont(underlined);
  painter_.setPen(text_);
  painter_.fillRect(QRectF(x, row.y, preedit_width_, line_), base_);
  painter_.drawText(QPointF(x, row.y + metrics_.ascent()), *row.preedit);
  painter_.setFont(metrics_.font());
}

void RowPainter::PaintCaret(const PaintedRow& row) {
  if (!row.caret_here || !row.caret_shown) return;
  double x = row.left + row.caret_x;
  if (row.preedit != nullptr) {
    x += QFontMetricsF(metrics_.font()).horizontalAdvance(row.preedit->left(row.preedit_cursor));
  }
  // Rounded down to a whole unit, 41.7 to 41, so that the thin bar does not straddle two columns.
  painter_.fillRect(QRectF(std::floor(x), row.y, 1, line_), text_);
}

}  // namespace kvt7::ui
