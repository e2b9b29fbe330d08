// The zoom of the text box's text: Ctrl+wheel, Ctrl++ (also Ctrl+=),
// Ctrl+- and Ctrl+0 (back to the design's size), in steps of an eighth of
// the design's size, kept for the next start (view_settings.h). The text,
// the line numbers and the layout follow, as after any change of the box's
// font: only the rows on the screen are laid out again, and the longest
// row is measured again a piece per turn of the event loop, so a zoom costs
// the same in 100 MB and in a line of 64 MiB as in a short text. The bar
// and the status line keep the window's font.
#pragma once

#include <QObject>

namespace kvt7::ui {

class TMemo;

class MemoZoom : public QObject {
  Q_OBJECT
 public:
  // Applies the stored zoom to the box. The design's size is the one the box
  // takes from the window, followed when the window's font changes.
  explicit MemoZoom(TMemo& memo);

  // Steps from the design's size, within [kMinZoom, kMaxZoom]; each change
  // is stored.
  int Steps() const { return steps_; }
  void SetSteps(int steps);
  void ZoomIn() { SetSteps(steps_ + 1); }
  void ZoomOut() { SetSteps(steps_ - 1); }
  void Reset() { SetSteps(0); }
  // The pixel size of the text at `steps`, for a design size of `base`.
  static int PixelsAt(int base, int steps);

 signals:
  void zoomed(int steps);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply();

  TMemo& memo_;
  int steps_ = 0;
  int wheel_ = 0;  // the wheel's turn not yet taken, in eighths of a degree
};

}  // namespace kvt7::ui
