#include "ui/controls/combo_box.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <algorithm>

namespace kvt7::ui {

namespace {

// Text that a key puts into the field as typed characters. Backspace ("\b"),
// Delete ("\x7f") and Ctrl combinations carry control characters instead.
bool IsTypedText(const QString& text) {
  return !text.isEmpty() &&
         std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);  // Enter never adds the typed text
  setCompleter(nullptr);                 // completion is done here
  setMaxVisibleItems(8);
  connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::OnTextEdited);
  connect(this, &QComboBox::activated, this, &TComboBox::OnActivated);
}

void TComboBox::SetItemIndex(int index) {
  item_index_ = index >= 0 && index < count() ? index : -1;
  if (item_index_ >= 0) {
    setCurrentIndex(item_index_);
    lineEdit()->setText(itemText(item_index_));
  } else {
    lineEdit()->clear();
  }
}

QString TComboBox::Text() const { return lineEdit()->text(); }

void TComboBox::keyPressEvent(QKeyEvent* event) {
  const QScopedValueRollback typing(typing_, IsTypedText(event->text()));
  const QScopedValueRollback finishing(
      finishing_, event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
  QComboBox::keyPressEvent(event);
}

void TComboBox::inputMethodEvent(QInputMethodEvent* event) {
  const QScopedValueRollback typing(typing_, IsTypedText(event->commitString()));
  QComboBox::inputMethodEvent(event);
}

void TComboBox::focusOutEvent(QFocusEvent* event) {
  // The base class selects the entry that equals the text when the field is
  // left; that is not a choice of the user's.
  const QScopedValueRollback finishing(finishing_, true);
  QComboBox::focusOutEvent(event);
}

void TComboBox::OnActivated(int index) {
  if (!finishing_) item_index_ = index;
}

void TComboBox::OnTextEdited(const QString& text) {
  if (!typing_) {
    item_index_ = -1;
    return;
  }
  for (int i = 0; i < count(); ++i) {
    const QString entry = itemText(i);
    if (!entry.startsWith(text, Qt::CaseInsensitive)) continue;
    item_index_ = i;
    QLineEdit* edit = lineEdit();
    const QSignalBlocker quiet(this);
    setCurrentIndex(i);
    edit->setText(entry);
    edit->setSelection(static_cast<int>(entry.size()),
                       static_cast<int>(text.size() - entry.size()));
    return;
  }
}

}  // namespace kvt7::ui
