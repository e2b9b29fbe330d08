// What the program asks of an X11 window manager for its windows' frames, and
// what it learns from it. Elsewhere (another platform, or no window manager)
// nothing is asked and the frame is what the platform knows of it.
#pragma once

#include <QMargins>

class QWidget;

namespace kvt7::ui {

// Asks, before `window` is first mapped, for the frame of a tool window: a
// title bar with the window menu and a close button, neither a minimise nor a
// maximise button, and a fixed size unless `resizable`.
void AskForToolFrame(QWidget* window, bool resizable);

// The widths of the frame that the window manager puts around `window` (left,
// top with the title bar, right, bottom). Before the window is first mapped
// an X11 window manager is asked for them; where none tells them, they are
// what the platform knows (on X11, nothing before the window is mapped).
QMargins FrameExtents(QWidget* window);

// Keeps `window`, a window of its own, above `owner`'s window whenever both
// overlap, as an owned window is kept on Windows: on X11 it is marked as
// belonging to the owner (WM_TRANSIENT_FOR); elsewhere the platform does so
// for a window with a parent already.
void KeepAboveOwner(QWidget* window, QWidget* owner);

}  // namespace kvt7::ui
