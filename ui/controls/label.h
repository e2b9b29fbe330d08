// Static text that sizes itself to its caption and can be clicked.
#pragma once

#include <QLabel>

namespace kvt7::ui {

class TLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLabel(QWidget* parent = nullptr);

 signals:
  // A left click: the button pressed and released over the label.
  void Click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace kvt7::ui
