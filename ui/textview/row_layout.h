// Where the characters of a row stand on the screen.
//
// A row's characters come from the display codec; their x positions are the
// sums of their advances from the row's start. The font is used with kerning
// and shaping switched off, so that each character's advance is the same
// wherever it stands and the advances of a run add up exactly to the run's
// drawn width: x positions never need the row measured as one piece.
//
// Rows longer than kLongRow bytes are not decoded whole. For them the layout
// keeps marks, a byte offset and its x every kMarkSpacing bytes or so at a
// character start, computed once and kept current across edits, so that the
// characters around any x or any byte offset are found by decoding at most a
// few KiB from the nearest mark.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/textview/codecs/display_codec.h"

namespace kvt7::ui {

// How a character is drawn.
enum class CellKind : std::uint8_t {
  kText,     // a character of the font
  kTab,      // a tab: a fixed gap
  kEscaped,  // a byte shown as a small box with its hex value: a byte the
             // encoding cannot read, or a control character
};

// One character of a row as laid out.
struct Cell {
  std::size_t offset = 0;  // byte offset from the row's start
  double x = 0;            // left edge from the row's start
  double width = 0;
  char32_t code = 0;  // the character, or the byte of an escaped cell
  std::uint8_t length = 1;
  CellKind kind = CellKind::kText;
  bool joined = false;  // decoding cannot start here (see DecodedChar)
};

// Advances of the characters in one font, cached.
class CharMetrics {
 public:
  explicit CharMetrics(const QFont& font);

  // The font as the box draws with it: no kerning, no shaping.
  const QFont& font() const { return font_; }
  // The smaller font of the escapes' hex digits.
  const QFont& escape_font() const { return escape_font_; }
  double line_height() const { return line_height_; }
  double ascent() const { return ascent_; }

  double Width(const DecodedChar& c, CellKind kind);
  static CellKind KindOf(const DecodedChar& c);

 private:
  QFont font_;
  QFont escape_font_;
  QFontMetricsF metrics_;
  double line_height_;
  double ascent_;
  double tab_width_;
  double escape_width_;
  std::vector<float> bmp_advances_;  // < 0: not measured yet
};

// Reads bytes of a row: (row-relative offset, count, out) appends them.
using RowReader = std::function<void(std::size_t, std::size_t, std::string&)>;

// Lays out rows and finds places in them.
class RowLayout {
 public:
  static constexpr std::size_t kLongRow = 8192;
  static constexpr std::size_t kMarkSpacing = 4096;

  RowLayout(const DisplayCodec& codec, CharMetrics& metrics) : codec_(&codec), metrics_(&metrics) {}
  void SetCodec(const DisplayCodec& codec) {
    codec_ = &codec;
    marks_.clear();
  }

  // Lays out the cells of a row of `size` bytes that cover the x range
  // [x_from, x_to) (all cells for a short row) into `cells`.
  void Layout(std::size_t row_id, std::size_t size, const RowReader& read, double x_from,
              double x_to, std::vector<Cell>& cells);
  // x of a character start at `offset` (the row's width for offset == size).
  double XOf(std::size_t row_id, std::size_t size, const RowReader& read, std::size_t offset);
  // The character start nearest to x (clicks and Up/Down).
  std::size_t OffsetAt(std::size_t row_id, std::size_t size, const RowReader& read, double x);
  // The width of the whole row.
  double Width(std::size_t row_id, std::size_t size, const RowReader& read) {
    return XOf(row_id, size, read, size);
  }

  // Marks of long rows: `row_id` is the row's start offset in the text. An
  // edit replaced `removed` bytes at text offset `at` with `inserted` bytes.
  void Edited(std::size_t at, std::size_t removed, std::size_t inserted);
  void Clear() { marks_.clear(); }

 private:
  struct Mark {
    std::size_t offset;
    double x;
  };
  struct LongRow {
    std::size_t row_id = 0;
    std::size_t size = 0;
    std::vector<Mark> marks;  // marks[0] is {0, 0}; the last one is as far as known
    // Marks after an edit, moved by its bytes, with their x from before the
    // edit: once a walk from before the edit reaches one of them at a
    // character start, the characters from there on are the same as before,
    // so it and all later ones are taken back with x shifted by the same
    // amount.
    std::vector<Mark> pending;
    std::uint64_t used = 0;
  };

  // Decodes from a character start `from` (x `x`) and calls `visit` for each
  // cell until it returns false or `to` is reached.
  template <class Visit>
  void Walk(const RowReader& read, std::size_t size, std::size_t from, double x, std::size_t to,
            Visit&& visit);
  LongRow& MarksOf(std::size_t row_id, std::size_t size);
  // Where decoding starts for the characters at x: a long row's last mark
  // before x (marks extended as far as needed), a short row's start.
  Mark StartBeforeX(std::size_t row_id, std::size_t size, const RowReader& read, double x);
  // Extends the marks until they pass `offset` or x `x`.
  void Extend(LongRow& row, const RowReader& read, std::size_t offset, double x);
  // The last mark at or before the byte offset / the x.
  static const Mark& MarkBefore(const LongRow& row, std::size_t offset);
  static const Mark& MarkBeforeX(const LongRow& row, double x);

  const DisplayCodec* codec_;
  CharMetrics* metrics_;
  std::vector<LongRow> marks_;  // a few long rows, least recently used dropped
  std::uint64_t clock_ = 0;
  std::string scratch_;
  std::vector<DecodedChar> chars_;
};

}  // namespace kvt7::ui
