// The text box's view state, in the parts TMemo keeps it in: the horizontal
// scroll, the widths of the rows, the caret's timers, a selection made with
// the mouse, and what others gave the box. Plain values: the box's methods
// change them.
#pragma once

#include <QBasicTimer>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/textview/decorations.h"

namespace kvt7::ui {

// The horizontal scroll: in pixels, with the pixels per step of the scroll
// bar, over the widest row known, which only grows.
struct HorizontalScroll {
  double x_offset = 0;
  double h_scale = 1;
  double content_width = 0;
};

// What a whole replacement found in place: a stopped load brings it back.
struct KeptView {
  std::size_t anchor = 0;
  std::size_t caret = 0;
  int top = 0;
  int left = 0;
  double width = 0;
};

// The widths of the rows as they are measured.
struct RowWidths {
  // The next whole-text measure's longest row (start, size), when known.
  std::optional<std::pair<std::size_t, std::size_t>> longest_row;
  // A very long row measured a piece per turn of the event loop.
  struct LongRow {
    std::size_t start = 0;
    std::size_t size = 0;
    std::size_t measured = 0;  // bytes from its start
  };
  std::optional<LongRow> long_row;
  QBasicTimer timer;
};

// The caret's blink, and the move of the gap to the caret once it stops.
struct CaretTimers {
  QBasicTimer blink;
  QBasicTimer prepare_edit;
  bool shown = true;
};

// A selection the mouse makes: by characters, or by words from the word
// first pressed; the scroll while it is dragged beyond the viewport.
struct MouseSelection {
  QBasicTimer drag_scroll;
  bool selecting = false;
  bool words = false;
  std::pair<std::size_t, std::size_t> word_anchor{0, 0};
};

// Where others' entries stand in the box's context menu: after find and go
// to line, or at its end, after the encodings.
enum class MenuPlace : std::uint8_t { kAfterFind, kEnd };

// What others gave the box (none of it is the box's own): the row styler,
// the gutter marks, a strip above the bar, entries of the context menu.
struct OutsideParts {
  RowStyler* styler = nullptr;
  GutterMarks* gutter_marks = nullptr;
  std::vector<StyledSpan> styled;  // the styler's spans of the row being drawn
  QWidget* strip = nullptr;
  struct MenuEntries {
    MenuPlace place;
    QPointer<QObject> owner;
    std::function<void(QMenu*)> add;
  };
  std::vector<MenuEntries> menu;
};

}  // namespace kvt7::ui
