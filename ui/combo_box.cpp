/*
 * Keeps its own selected index beside QComboBox's current one and completes typed text. The event
 * filter notes whether a key deletes before the edit field handles it. OnTextEdited then reads
 * that note to drop the selection or search the entries.
 */
#include "ui/combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kvt7::ui {

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);  // Enter never adds the typed text
  setCompleter(nullptr);                 // completion is done here
  setMaxVisibleItems(8);
  lineEdit()->installEventFilter(this);
  connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::OnTextEdited);
  // Picking from the list, the arrow keys and the mouse wheel select an entry.
  connect(this, &QComboBox::activated, this, [this](int index) { item_index_ = index; });
}

void TComboBox::SetItemIndex(int index) {
  item_index_ = index >= 0 && index < count() ? index : -1;
  if (item_index_ >= 0) {
    setCurrentIndex(item_index_);
    // setCurrentIndex does nothing when the index is already current, so a text edited since then
    // is overwritten here.
    lineEdit()->setText(itemText(item_index_));
  } else {
    lineEdit()->clear();
  }
}

QString TComboBox::Text() const { return lineEdit()->text(); }

bool TComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    deleting_ = key == Qt::Key_Backspace || key == Qt::Key_Delete;
  }
  return QComboBox::eventFilter(watched, event);
}

void TComboBox::OnTextEdited(const QString& text) {
  if (deleting_) {
    deleting_ = false;
    item_index_ = -1;
    return;
  }
  // Every entry begins with the empty string, so the search would select the first one.
  if (text.isEmpty()) return;
  for (int i = 0; i < count(); ++i) {
    const QString entry = itemText(i);
    if (!entry.startsWith(text, Qt::CaseInsensitive)) continue;
    item_index_ = i;
    QLineEdit* edit = lineEdit();
    const QSignalBlocker quiet(this);
    setCurrentIndex(i);
    edit->setText(entry);
    // The negative length selects backwards: typed "ab" against "abcd" gives start 4, length -2,
    // leaving the caret after "ab".
    edit->setSelection(static_cast<int>(entry.size()), static_cast<int>(text.size() - entry.size()));
    return;
  }
}

}  // namespace kvt7::ui
