// What assistive tools read of the text box: its text, caret and selection.
//
// Offsets are characters of the text as the box shows it, rows joined by one
// '\n'. The count of characters before each row is built only when an
// assistive tool asks, and made again after the text changes.
#pragma once

#include <QAccessibleWidget>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvt7::ui {

class TMemo;

class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit MemoAccessible(TMemo* memo);
  static QAccessibleInterface* Create(const QString& class_name, QObject* object);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;

  // QAccessibleTextInterface
  void selection(int selection_index, int* start_offset, int* end_offset) const override;
  int selectionCount() const override;
  void addSelection(int start_offset, int end_offset) override;
  void removeSelection(int selection_index) override;
  void setSelection(int selection_index, int start_offset, int end_offset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int start_offset, int end_offset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int start_index, int end_index) override;
  QString attributes(int offset, int* start_offset, int* end_offset) const override;

 private:
  TMemo* memo() const;
  void Index() const;
  int CharOf(std::size_t byte_offset) const;
  std::size_t ByteOf(int char_offset) const;

  mutable std::vector<std::int64_t> row_chars_;  // characters before each row
  mutable bool indexed_ = false;
};

}  // namespace kvt7::ui
