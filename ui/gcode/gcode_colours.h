// G-code in colours: the row styler that the text box draws G-code with
// (decorations.h), from the spans of each drawn row's bytes
// (gcode_spans.h), and the colours of the span kinds on a palette.
#pragma once

#include <QColor>
#include <QPalette>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "ui/gcode/gcode_spans.h"
#include "ui/textview/decorations.h"

namespace kvt7::ui {

// The colours of the span kinds on a palette: one set for light backgrounds,
// one for dark ones, chosen by the lightness of the palette's base colour.
using GcodeColours = std::array<QColor, 8>;  // indexed by GcodeSpanKind
const GcodeColours& GcodeColoursFor(const QPalette& palette);

// The spans of a row's drawn bytes in their kinds' colours. A row of usual
// length is read whole; of a long row only the drawn bytes and the
// look-behind before them (kGcodeLookBehind), and its first 64 bytes, which
// tell whether it is a '%' row, the only whole-row kind a long row can be.
class GcodeRowStyler final : public RowStyler {
 public:
  void StyleRow(const StyledRow& row, std::size_t from, std::size_t to, const QPalette& palette,
                std::vector<StyledSpan>& out) override;

 private:
  std::string bytes_;  // of the row being styled
};

}  // namespace kvt7::ui
