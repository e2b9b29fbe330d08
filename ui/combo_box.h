// A drop-down list with an edit field and the typing behaviour the window's
// lists have:
//  - a typed character completes the field to the first entry that begins
//    with the text typed so far (letter case aside), selects that entry and
//    selects the completed rest, so that the next character replaces it;
//  - Backspace deletes the selected part or the character before the caret
//    and leaves no entry selected, even when the rest equals an entry;
//  - text that no entry begins with leaves the selected entry as it was.
// ItemIndex() is the selected entry, 0-based, -1 when none is selected.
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnTextEdited(const QString& text);

  int item_index_ = -1;
  bool deleting_ = false;
};

}  // namespace kvt7::ui
