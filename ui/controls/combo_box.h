// A drop-down list with an edit field and the typing behaviour the window's
// lists have:
//  - a typed character completes the field to the first entry that begins
//    with the text typed so far (letter case aside), selects that entry and
//    selects the completed rest, so that the next character replaces it;
//  - Backspace, Delete and every other edit that is not typed text change the
//    field and leave no entry selected, even when the rest equals an entry;
//  - typed text that no entry begins with leaves the selected entry as it was;
//  - picking from the list, the arrow keys and the mouse wheel select an
//    entry; leaving the field or pressing Enter in it selects none by its text.
// ItemIndex() is the selected entry, 0-based, -1 when none is selected.
//
// Keys reach the list itself, which has the focus, and it hands them on to its
// edit field; so the kind of edit is told here, where they arrive.
#pragma once

#include <QComboBox>

namespace kvt7::ui {

class TComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TComboBox(QWidget* parent = nullptr);

  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  QString Text() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void OnTextEdited(const QString& text);
  void OnActivated(int index);

  int item_index_ = -1;
  bool typing_ = false;     // typed text is being put into the field
  bool finishing_ = false;  // the field is being left or confirmed with Enter
};

}  // namespace kvt7::ui
