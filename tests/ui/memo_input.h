// Input for the text box as real input arrives: keys and clicks go to the
// window, through the application, to whatever holds the focus or lies under
// the mouse, shortcuts and all.
#pragma once

#include <QTest>
#include <QWindow>

#include "ui/form1.h"

namespace kvt7::ui::testing {

inline QWindow* WindowOf(QWidget* widget) { return widget->window()->windowHandle(); }

inline void Key(QWidget* any, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(WindowOf(any), key, mods);
}

// Typed characters, one key each (a character outside Latin-1 as a key with
// its text, as an input method without composition sends it).
inline void Typed(QWidget* any, const QString& text) {
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Click, WindowOf(any), Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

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
