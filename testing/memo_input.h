// Clicks in the text box as real input arrives: to the window, through the
// application, to whatever lies under the mouse (keys: Key() and Type() of
// keys.h).
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <string>

#include "ui/textview/memo.h"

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

// Sets the box's bytes, nothing to undo, and puts the caret at `caret` with
// the keyboard's focus in the box.
inline void PrepareBox(TMemo* memo, const std::string& bytes, std::size_t caret) {
  memo->Lines().SetText(bytes);
  memo->ClearUndoHistory();
  memo->setFocus(Qt::MouseFocusReason);
  memo->SetSelection(caret, caret);
}

// Chooses the encoding `text` in the box's context menu, which showed the
// other one checked.
inline bool ChooseEncoding(TMemo* memo, const QString& text) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, memo->PointOf(1),
                          memo->viewport()->mapToGlobal(memo->PointOf(1)));
  QApplication::sendEvent(memo->viewport(), &event);
  QMenu* menu = memo->findChild<QMenu*>();
  if (menu == nullptr) return false;
  QAction* chosen = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == text) chosen = action;
  }
  const bool offered = chosen != nullptr && !chosen->isChecked();
  if (offered) chosen->trigger();
  menu->close();
  delete menu;
  // The window is active again once the menu is gone.
  QApplication::processEvents();
  memo->window()->activateWindow();
  memo->setFocus(Qt::PopupFocusReason);
  return offered;
}

}  // namespace kvt7::ui::testing
