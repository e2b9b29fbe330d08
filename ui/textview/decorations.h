// What the text box draws that it does not decide itself, given from outside
// it (as a syntax highlighter decorates a text view): a row styler gives the
// colours of a row's characters, gutter marks give a row's mark beside its
// number and the hover help that explains it. The box asks them only for the
// rows it draws, on each paint, and knows nothing of what they stand for;
// whoever gives them tells the box when they changed (TMemo::DecorationsChanged).
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/text/code_page.h"
#include "ui/textview/row_layout.h"

namespace kvt7::ui {

// A run of a row's characters drawn in a colour of its own; offsets from the
// row's start.
struct StyledSpan {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  QColor colour;
};

// The row a styler is asked about: its size in bytes, its bytes through
// `read` (offset from the row's start, count, appended to the string) and
// the code page they are shown in.
struct StyledRow {
  std::size_t size = 0;
  const RowReader& read;
  CodePage code_page = CodePage::kGbk936;
};

class RowStyler {
 public:
  virtual ~RowStyler() = default;
  // The spans of the drawn bytes [from, to) of `row` for `palette`, into
  // `out` (cleared first), ascending and not overlapping; what no span
  // covers is drawn in the text's colour. Costs time in proportion to
  // to - from, so that a very long row is never read whole.
  virtual void StyleRow(const StyledRow& row, std::size_t from, std::size_t to,
                        const QPalette& palette, std::vector<StyledSpan>& out) = 0;
};

// A row's mark in the gutter: a bar at the gutter's edge, and a bracket
// beside it opened on a row and closed on a later one.
struct GutterMark {
  enum class Bracket : std::uint8_t { kNone, kOpen, kClose };
  bool bar = false;
  Bracket bracket = Bracket::kNone;

  friend bool operator==(const GutterMark&, const GutterMark&) = default;
};

class GutterMarks {
 public:
  virtual ~GutterMarks() = default;
  // The marks of the lines [first, last) (0-based), one each, into `out`
  // (resized to last - first).
  virtual void MarksOf(std::size_t first, std::size_t last, std::vector<GutterMark>& out) = 0;
  // The hover help beside line `row`, or nothing.
  virtual QString TipOf(std::size_t row) = 0;
};

}  // namespace kvt7::ui
