// A single-line field with the behaviour of the window's number fields:
//  - the exit event fires when the focus moves from the field to another
//    control of the window (Tab, or a click on a control that takes the
//    focus), not when the window loses activation or a popup opens;
//  - focus that enters other than by a mouse click selects the whole text;
//    a click selects nothing;
//  - a text wider than the field is its tip, so that it can be read whole
//    (the field keeps its width).
#pragma once

#include <QLineEdit>

namespace kvt7::ui {

class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TEdit(QWidget* parent = nullptr);

  QString Text() const { return text(); }
  // Writes the text only when it differs, so that an unchanged field keeps
  // its caret and selection.
  void SetText(const QString& value);

 signals:
  void Exit();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateTip();
};

}  // namespace kvt7::ui
