// Clicks in the text box as real input arrives: to the window, through the
// application, to whatever lies under the mouse (keys: Key() and Type() of
// window_fixture.h).
#pragma once

#include <QTest>
#include <QWindow>

#include "ui/window/form1.h"

namespace kvt7::ui::testing {

inline QWindow* WindowOf(QWidget* widget) { return widget->window()->windowHandle(); }

// The window point of a viewport point of the box.
inline QPoint InWindow(TMemo* memo, QPoint viewport_point) {
  return memo->viewport()->mapTo(memo->window(), viewport_point);
}

// Where a click puts the caret at a character start: just inside its left edge.
inline QPoint PointAt(TMemo* memo, std::size_t offset) {
  return InWindow(memo, memo->PointOf(offset) + QPoint(1, memo->CaretRect().height() / 2));
}

inline void ClickAt(TMemo* memo, std::size_t offset, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::mouseClick(WindowOf(memo), Qt::LeftButton, mods, PointAt(memo, offset));
}

}  // namespace kvt7::ui::testing
