#include "ui/gcode/gcode_colours.h"

#include <algorithm>

#include "ui/textview/row_layout.h"

namespace kvt7::ui {

const GcodeColours& GcodeColoursFor(const QPalette& palette) {
  // Order: G, M, axis and arc, F S T, N, comment, % row, step block row.
  // Light: dark saturated hues that keep a contrast of at least 4.5 : 1 on
  // white; the step block's lines a quiet grey. Dark: the same hues lightened.
  static const GcodeColours light = {QColor(0x00, 0x4f, 0xb0), QColor(0x8e, 0x24, 0xaa),
                                     QColor(0x00, 0x6e, 0x6e), QColor(0xa3, 0x4a, 0x00),
                                     QColor(0x6e, 0x6e, 0x6e), QColor(0x2e, 0x7d, 0x32),
                                     QColor(0xb0, 0x00, 0x20), QColor(0x9a, 0x9a, 0xa6)};
  static const GcodeColours dark = {QColor(0x6c, 0xb6, 0xff), QColor(0xd2, 0xa8, 0xff),
                                    QColor(0x56, 0xd4, 0xbc), QColor(0xff, 0xa6, 0x57),
                                    QColor(0x9a, 0xa4, 0xae), QColor(0x7e, 0xe7, 0x87),
                                    QColor(0xff, 0x7b, 0x72), QColor(0x6e, 0x76, 0x81)};
  return palette.color(QPalette::Base).lightness() < 128 ? dark : light;
}

void GcodeRowStyler::StyleRow(const StyledRow& row, std::size_t from, std::size_t to,
                              const QPalette& palette, std::vector<StyledSpan>& out) {
  out.clear();
  to = std::min(to, row.size);
  if (from >= to) return;
  const GcodeColours& colours = GcodeColoursFor(palette);
  const auto add = [&](const GcodeSpan& span, std::size_t base) {
    out.push_back(StyledSpan{static_cast<std::uint32_t>(span.start + base), span.length,
                             colours[static_cast<std::size_t>(span.kind)]});
  };
  std::size_t base = 0;
  bytes_.clear();
  if (row.size <= RowLayout::kLongRow) {
    row.read(0, row.size, bytes_);
  } else {
    std::string head;
    row.read(0, 64, head);
    GcodeSpan first;
    if (GcodeSpans(head, row.code_page, &first, 1) == 1 &&
        first.kind == GcodeSpanKind::kPercentRow) {
      add(GcodeSpan{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from),
                    GcodeSpanKind::kPercentRow},
          0);
      return;
    }
    base = from > kGcodeLookBehind ? from - kGcodeLookBehind : 0;
    row.read(base, to - base, bytes_);
    // A NUL in place of the piece's first byte: it is no '%' and no blank,
    // so the piece is not taken for a row of its own kind, and it ends any
    // character, as the look-behind needs of the byte it starts after.
    if (base > 0) bytes_[0] = '\0';
  }
  constexpr std::size_t kBatch = 64;
  std::size_t at = from - base;
  const std::size_t end = to - base;
  GcodeSpan batch[kBatch];
  while (at < end) {
    const std::size_t n = GcodeSpans(bytes_, at, end, row.code_page, batch, kBatch);
    for (std::size_t i = 0; i < n; ++i) add(batch[i], base);
    if (n < kBatch) break;
    at = batch[n - 1].start + batch[n - 1].length;
  }
}

}  // namespace kvt7::ui
