/*
 * Turns the bytes of a text row into cells with an x and a width, and converts between offsets and
 * x positions. Walk decodes the row a piece at a time and adds up the widths from CharMetrics;
 * Layout, XOf and OffsetAt stop it once they know enough. For long rows, marks pair offsets with
 * known x positions: Extend lays them as far as a question needs, and the walk starts at the
 * nearest one before. Edited has to hear of text changes, or kept marks would describe old bytes.
 */
#include "ui/textview/row_layout.h"

#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <cmath>

namespace kvt7::ui {

namespace {

// Bytes decoded at a time, and how far past them a character may reach.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kLookahead = 4;
constexpr std::size_t kKeptLongRows = 8;

// Without kerning and shaping an advance does not depend on the neighbours, so Walk can add up
// single widths.
QFont PlainFont(QFont font) {
  font.setKerning(false);
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  return font;
}

// pixelSize() is -1 for a font set in points. 12 points then count as 16 pixels, and the escape
// font gets 16 * 4 / 5 = 12.
QFont EscapeFont(const QFont& font) {
  QFont small = font;
  const int pixels = font.pixelSize() > 0
                         ? font.pixelSize()
                         : static_cast<int>(std::lround(font.pointSizeF() * 4 / 3));
  small.setPixelSize(std::max(7, pixels * 4 / 5));
  small.setBold(false);
  return small;
}

}  // namespace

// An advance of -1 means not measured yet; Width fills it in on first use.
CharMetrics::CharMetrics(const QFont& font)
    : font_(PlainFont(font)),
      escape_font_(PlainFont(EscapeFont(font))),
      metrics_(font_),
      line_height_(std::ceil(metrics_.height())),
      ascent_(metrics_.ascent()),
      bmp_advances_(0x10000, -1.0F) {
  // A tab is four spaces wide wherever it stands, with no tab stops, so text behind an edit moves
  // by one difference (Extend).
  tab_width_ = 4 * metrics_.horizontalAdvance(QLatin1Char(' '));
  const QFontMetricsF small(escape_font_);
  escape_width_ = std::ceil(small.horizontalAdvance(QStringLiteral("DB"))) + 5;
}

CellKind CharMetrics::KindOf(const DecodedChar& c) {
  if (c.escape) return CellKind::kEscaped;
  if (c.code == U'\t') return CellKind::kTab;
  if (c.code < 0x20 || c.code == 0x7F) return CellKind::kEscaped;
  return CellKind::kText;
}

double CharMetrics::Width(const DecodedChar& c, CellKind kind) {
  switch (kind) {
    case CellKind::kTab:
      return tab_width_;
    case CellKind::kEscaped:
      return escape_width_;
    case CellKind::kText:
      break;
  }
  if (c.code < 0x10000) {
    float& advance = bmp_advances_[c.code];
    if (advance < 0) {
      advance =
          static_cast<float>(metrics_.horizontalAdvance(QChar(static_cast<char16_t>(c.code))));
    }
    return advance;
  }
  const char32_t code = c.code;
  return metrics_.horizontalAdvance(QString::fromUcs4(&code, 1));
}

template <class Visit>
void RowLayout::Walk(const RowReader& read, std::size_t size, std::size_t from, double x,
                     std::size_t to, Visit&& visit) {
  std::size_t at = from;
  while (at < to) {
    const std::size_t chunk_end = std::min(size, at + kChunk);
    // The extra bytes let a character at the chunk's end be decoded whole: one of three bytes at
    // 4095 ends at 4098, where the next round starts.
    const std::size_t read_end = std::min(size, chunk_end + kLookahead);
    scratch_.clear();
    read(at, read_end - at, scratch_);
    const auto* begin = reinterpret_cast<const unsigned char*>(scratch_.data());
    chars_.resize(scratch_.size());
    const std::size_t n =
        codec_->Decode(begin, begin + scratch_.size(), chars_.data(), chars_.size());
    std::size_t offset = at;
    // Characters that start in the chunk, and one that is joined to them.
    for (std::size_t i = 0; i < n && (offset < chunk_end || chars_[i].joined); ++i) {
      const DecodedChar& c = chars_[i];
      const CellKind kind = CharMetrics::KindOf(c);
      Cell cell{offset, x, metrics_->Width(c, kind), c.code, c.length, kind, c.joined};
      if (!visit(cell)) return;
      x += cell.width;
      offset += c.length;
      if (offset >= to) return;
    }
    if (offset == at) return;  // nothing decoded: never loop forever
    at = offset;
  }
}

RowLayout::Mark RowLayout::StartBeforeX(std::size_t row_id, std::size_t size, const RowReader& read,
                                        double x) {
  if (size <= kLongRow) return {0, 0};  // a short row is decoded from its start
  LongRow& row = MarksOf(row_id, size);
  Extend(row, read, size, x);
  return MarkBeforeX(row, x);
}

void RowLayout::Layout(std::size_t row_id, std::size_t size, const RowReader& read, double x_from,
                       double x_to, std::vector<Cell>& cells) {
  cells.clear();
  if (size == 0) return;
  if (size <= kLongRow) {
    // A short row is given whole, whatever range was asked for; -1 also lets in a cell of no width
    // at x 0.
    x_from = -1;
    x_to = HUGE_VAL;
  }
  const Mark start = StartBeforeX(row_id, size, read, x_from);
  Walk(read, size, start.offset, start.x, size, [&](const Cell& cell) {
    if (cell.x >= x_to) return false;
    if (cell.x + cell.width > x_from) cells.push_back(cell);
    return true;
  });
}

// An offset inside a character gives its right edge: with three bytes at 6, offset 7 gives the x
// where the cell at 9 starts. From the row's end on, the result is the row's width.
double RowLayout::XOf(std::size_t row_id, std::size_t size, const RowReader& read,
                      std::size_t offset) {
  std::size_t from = 0;
  double x = 0;
  if (size > kLongRow) {
    LongRow& row = MarksOf(row_id, size);
    Extend(row, read, offset, HUGE_VAL);
    const Mark& mark = MarkBefore(row, offset);
    if (mark.offset == offset) return mark.x;
    from = mark.offset;
    x = mark.x;
  }
  double result = x;
  bool found = false;
  Walk(read, size, from, x, size, [&](const Cell& cell) {
    if (cell.offset >= offset) {
      result = cell.x;
      found = true;
      return false;
    }
    result = cell.x + cell.width;
    return true;
  });
  (void)found;
  return result;
}

std::size_t RowLayout::OffsetAt(std::size_t row_id, std::size_t size, const RowReader& read,
                                double x) {
  if (size == 0 || x <= 0) return 0;
  const Mark start = StartBeforeX(row_id, size, read, x);
  std::size_t result = size;
  Walk(read, size, start.offset, start.x, size, [&](const Cell& cell) {
    // The nearer edge wins: with cells 10 wide, x 14 gives the cell at x 10, and x 15 the one
    // after it.
    if (x < cell.x + cell.width / 2) {
      result = cell.offset;
      return false;
    }
    return true;
  });
  return result;
}

// Use the returned row before the next call, which may erase it to make room. If the size differs,
// the marks start over from {0, 0}, the first mark MarkBefore relies on.
RowLayout::LongRow& RowLayout::MarksOf(std::size_t row_id, std::size_t size) {
  ++clock_;
  for (LongRow& row : marks_) {
    if (row.row_id == row_id) {
      if (row.size != size) row = LongRow{row_id, size, {{0, 0}}, {}, 0};
      row.used = clock_;
      return row;
    }
  }
  if (marks_.size() >= kKeptLongRows) {
    auto oldest =
        std::min_element(marks_.begin(), marks_.end(),
                         [](const LongRow& a, const LongRow& b) { return a.used < b.used; });
    marks_.erase(oldest);
  }
  marks_.push_back(LongRow{row_id, size, {{0, 0}}, {}, clock_});
  return marks_.back();
}

// Lays marks until the last one is at or past `offset` or right of `x`. A caller that cares for
// only one of them passes the row's size or HUGE_VAL for the other.
void RowLayout::Extend(LongRow& row, const RowReader& read, std::size_t offset, double x) {
  const Mark last = row.marks.back();
  if (last.offset >= offset || last.x > x || last.offset >= row.size) return;
  std::size_t next_mark = last.offset + kMarkSpacing;
  std::size_t taken_back = 0;
  Walk(read, row.size, last.offset, last.x, row.size, [&](const Cell& cell) {
    while (taken_back < row.pending.size() && row.pending[taken_back].offset < cell.offset) {
      ++taken_back;
    }
    if (taken_back < row.pending.size() && row.pending[taken_back].offset == cell.offset &&
        cell.offset > last.offset && !cell.joined) {
      // A mark from before an edit is met again, and the rest are taken back without decoding up
      // to them: remembered at x 500 and met at 530, it gives a shift of 30, so one at 900 becomes
      // 930.
      const double shift = cell.x - row.pending[taken_back].x;
      for (std::size_t i = taken_back; i < row.pending.size(); ++i) {
        row.marks.push_back({row.pending[i].offset, row.pending[i].x + shift});
      }
      row.pending.clear();
      taken_back = 0;
      const Mark& known = row.marks.back();
      if (known.offset >= offset || known.x > x || known.offset >= row.size) return false;
      next_mark = known.offset + kMarkSpacing;
      return false;  // the walk goes on from the last mark taken back
    }
    // Walks start at marks, so none is set on a joined character, which would be cut off from the
    // one before it.
    if (cell.offset >= next_mark && !cell.joined) {
      row.marks.push_back({cell.offset, cell.x});
      next_mark = cell.offset + kMarkSpacing;
      if (cell.offset >= offset || cell.x > x) return false;
    }
    const std::size_t end = cell.offset + cell.length;
    // The end mark keeps later calls from walking again and gives XOf the full width at once.
    if (end >= row.size) row.marks.push_back({row.size, cell.x + cell.width});
    return true;
  });
  // Moved marks that the walk went past without meeting are no use any more.
  const std::size_t reached = row.marks.back().offset;
  std::erase_if(row.pending, [&](const Mark& m) { return m.offset <= reached; });
  (void)taken_back;
  // Taken back, but not yet far enough: go on from there.
  const Mark& known = row.marks.back();
  // The recursion goes on only if this round added a mark past `last`, so it ends even when
  // nothing more is decoded.
  if (known.offset > last.offset && known.offset < offset && known.x <= x &&
      known.offset < row.size) {
    Extend(row, read, offset, x);
  }
}

const RowLayout::Mark& RowLayout::MarkBefore(const LongRow& row, std::size_t offset) {
  auto it = std::upper_bound(row.marks.begin(), row.marks.end(), offset,
                             [](std::size_t o, const Mark& m) { return o < m.offset; });
  return *(it - 1);
}

const RowLayout::Mark& RowLayout::MarkBeforeX(const LongRow& row, double x) {
  auto it = std::upper_bound(row.marks.begin(), row.marks.end(), x,
                             [](double v, const Mark& m) { return v < m.x; });
  return it == row.marks.begin() ? row.marks.front() : *(it - 1);
}

// row_id is the row's offset in the text, and a break may take two bytes. For a row from 10000 to
// 19000, an edit ending by 9998 moves it, one starting at 19002 or later leaves it alone, one
// within it reworks its marks, and others drop it.
void RowLayout::Edited(std::size_t at, std::size_t removed, std::size_t inserted) {
  for (auto it = marks_.begin(); it != marks_.end();) {
    LongRow& row = *it;
    const std::size_t row_end = row.row_id + row.size;
    if (at + removed + 2 <= row.row_id) {
      // Before the row and its break: the row only moves.
      row.row_id = row.row_id + inserted - removed;
      ++it;
    } else if (at >= row_end + 2) {
      ++it;  // after the row and its break
    } else if (at >= row.row_id && at + removed <= row_end) {
      // Inside the row: marks before the edit stay; those after it move by
      // the bytes and are taken back once a walk meets one of them again.
      const std::size_t edit = at - row.row_id;
      // With 10 bytes replaced by 4 at 5000, a mark at 4500 stays, one at 5005 is dropped, and one
      // at 9000 waits in `pending` at 8994 with its old x.
      std::vector<Mark> kept;
      std::vector<Mark> moved;
      for (const Mark& m : row.marks) {
        if (m.offset <= edit) {
          kept.push_back(m);
        } else if (m.offset >= edit + removed) {
          moved.push_back({m.offset + inserted - removed, m.x});
        }
      }
      for (const Mark& m : row.pending) {
        if (m.offset >= edit + removed) moved.push_back({m.offset + inserted - removed, m.x});
      }
      // A mark right at the edit goes too, since the new bytes there may be joined to the
      // character before.
      if (kept.size() > 1 && kept.back().offset == edit && edit > 0) kept.pop_back();
      row.marks = std::move(kept);
      row.pending = std::move(moved);
      row.size = row.size + inserted - removed;
      ++it;
    } else {
      it = marks_.erase(it);  // the row's break was touched: it is another row now
    }
  }
}

}  // namespace kvt7::ui
