// The multi-line text box that holds the working text.
//
// The box shows the working text's bytes through the lossless GBK codec, one
// row per line, never wrapped, with both scroll bars. Enter inserts a break
// and Tab moves the focus on. Lines() offers the working-text operations on
// what the box holds at the moment of the call, hand edits included.
#pragma once

#include <QPlainTextEdit>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/working_text.h"

namespace kvt7::ui {

class TMemo;

// The working-text operations of the box. The commands use only these, so the
// box's storage can change without touching them.
class TMemoLines {
 public:
  explicit TMemoLines(TMemo& memo) : memo_(memo) {}

  // Replaces the whole text with the file's bytes, breaks normalised. Fails
  // with EFOpenError, EReadError or EInvalidOperation; the text then stays.
  void LoadFromFile(const std::string& name);
  std::size_t LineCount() const;
  // Line i without its break, whole; valid until the text changes.
  std::string_view Line(std::size_t i) const;
  // Replaces the whole text (breaks normalised). Returns false, leaving the box
  // untouched with its caret, selection and scroll position, when the text
  // equals what the box holds. Fails with EInvalidOperation.
  bool SetText(std::string_view text);
  // Writes exactly the text's bytes. Fails with EFCreateError or EWriteError.
  void SaveToFile(const std::string& name) const;
  // The whole text as bytes.
  std::string Text() const;

 private:
  TMemo& memo_;
};

class TMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  // The largest text the box takes. Measured, the box needs 18 to 30 bytes of
  // memory for each byte of text while it replaces a text, so this keeps it
  // within about 8 GiB, well inside a 16 GB machine.
  static constexpr std::size_t kCapacity = std::size_t{256} << 20;

  explicit TMemo(QWidget* parent = nullptr, std::size_t capacity = kCapacity);

  TMemoLines& Lines() { return lines_; }
  const TMemoLines& Lines() const { return lines_; }

 private:
  friend class TMemoLines;

  // The box's text as a working text, made again after every change.
  const WorkingText& Snapshot() const;
  // Shows `text` (already normalised) unless it equals what the box holds.
  bool Show(WorkingText&& text);

  std::size_t capacity_;
  TMemoLines lines_{*this};
  mutable std::unique_ptr<WorkingText> snapshot_;
};

}  // namespace kvt7::ui
