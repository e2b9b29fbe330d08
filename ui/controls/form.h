// The base of the program's window: a fixed-size window with a close button and
// no minimise or maximise button, centred on the primary screen when it is
// first shown.
#pragma once

#include <QWidget>

namespace kvt7::ui {

class TForm : public QWidget {
  Q_OBJECT
 public:
  explicit TForm(QWidget* parent = nullptr);

  // The client area, which the user cannot resize.
  void SetClientSize(int width, int height);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool placed_ = false;
};

// Left and top edge of a window of `window` outer size centred on `screen`:
// (screen - window) / 2 rounded down, never less than 0.
QPoint CentredPosition(const QRect& screen, const QSize& window);

}  // namespace kvt7::ui
